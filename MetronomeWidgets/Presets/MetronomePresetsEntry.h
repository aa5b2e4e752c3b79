#pragma once

#include <cstddef>

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

namespace metronome {

// The most presets any family of the widget shows (the large one); an entry keeps no more.
inline constexpr std::size_t mostPresetsShown = 3;

// One moment of the presets widget.
struct MetronomePresetsEntry {
    Date date;
    MetronomeWidgetSnapshot snapshot;
    // With no presets to show: draw the sample snapshot (true) or the empty state (false).
    bool prefersSampleForEmpty = false;

    bool operator==(const MetronomePresetsEntry&) const = default;
};

} // namespace metronome
