#pragma once

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

namespace metronome {

// One moment of the lock-screen widget: the snapshot to draw, `isPlaying` already judged.
struct MetronomeLockScreenEntry {
    Date date;
    MetronomeWidgetSnapshot snapshot;

    bool operator==(const MetronomeLockScreenEntry&) const = default;
};

} // namespace metronome
