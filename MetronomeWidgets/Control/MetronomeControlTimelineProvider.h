#pragma once

#include "MetronomeWidgets/Control/MetronomeControlEntry.h"
#include "MetronomeWidgets/Playback/SnapshotTimelineProvider.h"

namespace metronome {

// Answers the control widget's timeline requests from the app-group store.
using MetronomeControlTimelineProvider = SnapshotTimelineProvider<MetronomeControlEntry>;

static_assert(platform::widgetkit::TimelineProvider<MetronomeControlTimelineProvider>);

} // namespace metronome
