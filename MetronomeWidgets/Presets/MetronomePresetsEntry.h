#pragma once

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

namespace metronome {

// One moment of the presets widget.
struct MetronomePresetsEntry {
    Date date;
    MetronomeWidgetSnapshot snapshot;
    // With no presets to show: draw the sample snapshot (true) or the empty state (false).
    bool prefersSampleForEmpty = false;

    bool operator==(const MetronomePresetsEntry&) const = default;
};

} // namespace metronome
