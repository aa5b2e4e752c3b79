#pragma once

#include <string_view>
#include <vector>

#include "MetronomeWidgets/Bundle/HostedSurface.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The extension's entry point: everything it offers, in order — the control, presets, practice
// and lock-screen widgets, then the Live Activity.
struct MetronomeWidgetsBundle {
    std::vector<platform::widgetkit::WidgetConfiguration> body() const;

    // What the system shows of the bundle, in its order: each widget with its provider and view,
    // then the Live Activity with its presentations. The one place a kind is tied to its code; the
    // host serves what this lists.
    static const std::vector<HostedSurface>& surfaces();
    // The widget of `kind`, or null.
    static const HostedWidget* widget(std::string_view kind);
    // The Live Activity among the surfaces.
    static const HostedActivity& activity();
};

} // namespace metronome
