#pragma once

#include <cstdint>

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

namespace app {

// The Live Activity's content as the app gives it: the snapshot's tempo, playing state, time
// signature and accents (the active preset's levels, else a downbeat and plain beats), and today's
// practice total — frozen while stopped, counting on from `now` while playing.
metronome::ContentState activityContent(const metronome::MetronomeWidgetSnapshot& snapshot, std::int64_t practisedToday,
                                        metronome::Date now);

} // namespace app
