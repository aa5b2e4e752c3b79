#pragma once

#include "MetronomeWidgets/LockScreen/MetronomeLockScreenEntry.h"
#include "MetronomeWidgets/Playback/SnapshotTimelineProvider.h"

namespace metronome {

// The lock-screen widget's requests, answered exactly as the control widget's.
using MetronomeLockScreenTimelineProvider = SnapshotTimelineProvider<MetronomeLockScreenEntry>;

static_assert(platform::widgetkit::TimelineProvider<MetronomeLockScreenTimelineProvider>);

} // namespace metronome
