#pragma once

#include <optional>
#include <string>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/store/UserDefaults.h"

namespace app {

// What the app does when a practice run starts: the run's start and a first heartbeat, in one
// transaction. False when the store cannot be written.
[[nodiscard]] bool startPracticeRun(platform::store::UserDefaults& suite, platform::foundation::Date at);
// The playing run's time stamps, its start and its latest heartbeat, in one transaction. False when
// the store cannot be written.
[[nodiscard]] bool writePracticeStamps(platform::store::UserDefaults& suite, platform::foundation::Date start,
                                       platform::foundation::Date heartbeat);

// What the app does when a run stops: the run from its start to `end` is folded into the
// statistics by day (in `calendar`'s days) and both time stamps are cleared, in one transaction.
// The start is `start` when the caller keeps it (the store may be another than the one the run
// started on: a backup put in its place, or a new file), else the stored one. Statistics that do
// not decode are never overwritten: then nothing changes and the reason is returned. Without a
// start only the stamps are cleared.
struct [[nodiscard]] StopOutcome {
    bool written = false;
    std::optional<std::string> problem;
    // Said, but not a failure: a run longer than `longestRun` counts its last days only.
    std::optional<std::string> note;
};
// No practice run lasts longer: a start further back (a run left open, a clock set wrong, a
// planted value) counts only this much before the stop, so folding it is bounded.
inline constexpr double longestRunSeconds = 3 * 86400;
// Whether `text` is a day as the statistics key it (and the widget reads it): YYYY-MM-DD, a
// month 01...12 and a day 01...31 (in the user's calendar, whose years may not be ours).
bool isDayKey(const std::string& text);

StopOutcome stopPracticeRun(platform::store::UserDefaults& suite, platform::foundation::Date end,
                            const platform::foundation::Calendar& calendar,
                            std::optional<platform::foundation::Date> start = std::nullopt);

// Today's practice seconds (today in `calendar`'s days): the day's stored total and the part of a
// playing run, from `runStart`, that falls on today.
std::int64_t practisedToday(const metronome::PracticeStats& stats, std::optional<platform::foundation::Date> runStart,
                            platform::foundation::Date now, const platform::foundation::Calendar& calendar);

} // namespace app
