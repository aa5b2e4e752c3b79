#pragma once

#include <string_view>
#include <vector>

namespace app {

// What a write of the app's changed, as the widgets read the app group.
enum class StoreChange {
    // The snapshot: the tempo, whether it plays, the presets.
    snapshot,
    // The practice statistics alone.
    practiceStats,
    // A practice run: its time stamps (the heartbeat says whether the metronome is live) and the
    // statistics a stop folds it into; the snapshot with them.
    practiceRun,
    // Anything a widget may read (onboarding, or whatever changed while no host could hear).
    anything,
};

// The kinds whose timelines are to be reloaded after `change`, in the bundle's order, from the
// bundle's table: a widget added to it is reloaded without the app naming it.
std::vector<std::string_view> kindsToReload(StoreChange change);

} // namespace app
