#pragma once

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

namespace metronome {

// One moment of the control widget: the snapshot to draw, `isPlaying` already judged.
struct MetronomeControlEntry {
    Date date;
    MetronomeWidgetSnapshot snapshot;

    bool operator==(const MetronomeControlEntry&) const = default;
};

} // namespace metronome
