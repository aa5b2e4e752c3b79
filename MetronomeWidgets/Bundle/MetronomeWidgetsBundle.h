#pragma once

#include <vector>

#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The extension's entry point: everything it offers, in order — the control, presets, practice
// and lock-screen widgets, then the Live Activity.
struct MetronomeWidgetsBundle {
    std::vector<platform::widgetkit::WidgetConfiguration> body() const;
};

} // namespace metronome
