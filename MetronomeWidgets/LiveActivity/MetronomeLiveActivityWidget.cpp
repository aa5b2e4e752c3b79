/*
 * Makes the activity's two presentations: each settles staleness through shown(), builds its views
 * from the result, then attaches the link.
 */
#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityWidget.h"

#include "MetronomeWidgets/Places/MetronomeDeepLink.h"

namespace metronome {

using namespace platform::ui;

namespace {

// Every presentation has to pass its state through here, or a stale playing activity would be
// drawn with its timer still running.
ContentState shown(const ContentState& state, bool isStale) {
    return isStale ? state.staleAdjusted() : state;
}

} // namespace

View MetronomeLiveActivityWidget::lockScreen(const ContentState& state, bool isStale, const Environment& environment) {
    return MetronomeLiveActivityLockScreenView{shown(state, isStale)}
        .body(environment)
        .widgetURL(MetronomeDeepLink::liveActivity());
}

MetronomeLiveActivityIsland MetronomeLiveActivityWidget::dynamicIsland(const ContentState& state, bool isStale,
                                                                       const Environment& environment) {
    auto island = MetronomeLiveActivityIsland::make(shown(state, isStale), environment);
    island.widgetURL = MetronomeDeepLink::liveActivity();
    // Equals the 24-point side padding inside the lock screen view.
    island.expandedHorizontalMargins = 24;
    return island;
}

} // namespace metronome
