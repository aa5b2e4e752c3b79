#pragma once

#include "MetronomeWidgets/Control/MetronomeControlEntry.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenEntry.h"
#include "MetronomeWidgets/Practice/MetronomePracticeEntry.h"
#include "MetronomeWidgets/Presets/MetronomePresetsEntry.h"
#include "platform/foundation/JsonFwd.h"

namespace metronome {

// How each widget's entries are shown to the host: dates as ISO-8601 UTC with milliseconds,
// records in their own JSON form. Found by the bundle's table through the entry's type.
platform::json::Json entryJson(const MetronomeControlEntry& entry);
platform::json::Json entryJson(const MetronomePresetsEntry& entry);
platform::json::Json entryJson(const MetronomePracticeEntry& entry);
platform::json::Json entryJson(const MetronomeLockScreenEntry& entry);
platform::json::Json summaryJson(const PracticeWeekSummary& summary);

} // namespace metronome
