#pragma once

#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The Live Activity's presentations, for MetronomeActivityAttributes.
struct MetronomeLiveActivityWidget {
    platform::widgetkit::ActivityConfiguration body() const { return {"MetronomeActivityAttributes"}; }
};

} // namespace metronome
