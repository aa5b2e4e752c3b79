#pragma once

#include "MetronomeWidgets/Control/SnapshotTimelineProvider.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenEntry.h"

namespace metronome {

// The lock-screen widget's requests, answered exactly as the control widget's.
using MetronomeLockScreenTimelineProvider = SnapshotTimelineProvider<MetronomeLockScreenEntry>;

static_assert(platform::widgetkit::TimelineProvider<MetronomeLockScreenTimelineProvider>);

} // namespace metronome
