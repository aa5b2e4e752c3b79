#pragma once

#include <string_view>
#include <vector>

#include "MetronomeWidgets/Bundle/HostedWidget.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The extension's entry point: everything it offers, in order — the control, presets, practice
// and lock-screen widgets, then the Live Activity.
struct MetronomeWidgetsBundle {
    std::vector<platform::widgetkit::WidgetConfiguration> body() const;

    // Each widget with its provider and view, in the bundle's order: the one place a kind is tied
    // to its code. The host serves what this lists.
    static const std::vector<HostedWidget>& widgets();
    // The widget of `kind`, or null.
    static const HostedWidget* widget(std::string_view kind);
};

} // namespace metronome
