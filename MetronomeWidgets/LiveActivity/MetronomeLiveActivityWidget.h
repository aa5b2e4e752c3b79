#pragma once

#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityViews.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The Live Activity's presentations, for MetronomeActivityAttributes. Both start from the state
// the system shows, adjusted when the system reports it stale, and carry the activity's link.
struct MetronomeLiveActivityWidget {
    platform::widgetkit::ActivityConfiguration body() const { return {"MetronomeActivityAttributes"}; }

    static platform::ui::View lockScreen(const ContentState& state, bool isStale,
                                         const platform::ui::Environment& environment);
    static MetronomeLiveActivityIsland dynamicIsland(const ContentState& state, bool isStale,
                                                     const platform::ui::Environment& environment);
};

} // namespace metronome
