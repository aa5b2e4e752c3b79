#pragma once

#include "MetronomeWidgets/Control/MetronomeControlEntry.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenEntry.h"
#include "MetronomeWidgets/Practice/MetronomePracticeEntry.h"
#include "MetronomeWidgets/Presets/MetronomePresetsEntry.h"
#include "platform/foundation/Json.h"
#include "platform/widgetkit/TimelineReloadPolicy.h"

namespace host {

// How the host prints what providers return: dates as ISO-8601 UTC with milliseconds, records in
// their own JSON form.
platform::json::Json entryJson(const metronome::MetronomeControlEntry& entry);
platform::json::Json entryJson(const metronome::MetronomePresetsEntry& entry);
platform::json::Json entryJson(const metronome::MetronomePracticeEntry& entry);
platform::json::Json entryJson(const metronome::MetronomeLockScreenEntry& entry);
platform::json::Json summaryJson(const metronome::PracticeWeekSummary& summary);
platform::json::Json policyJson(const platform::widgetkit::TimelineReloadPolicy& policy);
// A self-updating timer: {"start", "end", "pauseTime" (null while it runs)}.
platform::json::Json timerJson(platform::foundation::Date start, platform::foundation::Date end,
                               const std::optional<platform::foundation::Date>& pauseTime);

} // namespace host
