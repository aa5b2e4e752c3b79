/*
 * Keeps a running practice run in the defaults store as two stamps, its start and its last
 * heartbeat, and turns it into per-day statistics when it stops. Stopping reads the start, folds
 * the run in and removes the stamps within one transaction. The total for today is computed from
 * statistics the caller passes in, adding a run still going without writing anything.
 */
#include "app/core/Practice.h"

#include <algorithm>
#include <cmath>

#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "platform/foundation/Saturating.h"

namespace app {

using metronome::MetronomeWidgetStore;
namespace StoreKeys = metronome::StoreKeys;

bool startPracticeRun(platform::store::UserDefaults& suite, platform::foundation::Date at) {
    return writePracticeStamps(suite, at, at);
}

bool writePracticeStamps(platform::store::UserDefaults& suite, platform::foundation::Date start,
                         platform::foundation::Date heartbeat) {
    return suite.transaction([&](platform::store::UserDefaults::Transaction& t) {
        t.set(StoreKeys::practiceLiveStartedAt, platform::store::Value(start.timeIntervalSince1970()));
        t.set(StoreKeys::practiceLiveHeartbeatAt, platform::store::Value(heartbeat.timeIntervalSince1970()));
    });
}

StopOutcome stopPracticeRun(platform::store::UserDefaults& suite, platform::foundation::Date end,
                            const platform::foundation::Calendar& calendar,
                            std::optional<platform::foundation::Date> knownStart) {
    StopOutcome outcome;
    outcome.written = suite.transaction([&](platform::store::UserDefaults::Transaction& t) {
        // Else the start as the widget reads it: Unix seconds, stored as a real or an integer.
        const auto start =
            knownStart ? knownStart : MetronomeWidgetStore::timeStampOf(t.object(StoreKeys::practiceLiveStartedAt));
        if (start) {
            metronome::PracticeStats stats;
            if (const auto stored = t.object(StoreKeys::practiceStats)) {
                const auto* bytes = std::get_if<platform::store::Data>(&*stored);
                auto decoded = bytes ? MetronomeWidgetStore::decodePracticeStats(*bytes) : std::nullopt;
                // A stored value that is not Data ends here too. Returning now skips the removals
                // below as well, so the stamps stay along with the statistics.
                if (!decoded) {
                    outcome.problem = "the stored practice statistics do not decode; they were left as they are";
                    return;
                }
                stats = std::move(*decoded);
            }
            auto from = *start;
            // The cut comes before folding: a run stopped five days after it began is counted from
            // three days before its end, and its first two days add nothing.
            if (end.timeIntervalSince(from) > longestRunSeconds) {
                from = end + -longestRunSeconds;
                outcome.note = "the run started more than 3 days before it stopped; only its last 3 days were counted";
            }
            metronome::PracticeWeekSummary::foldRun(stats, from, end, calendar);
            t.set(StoreKeys::practiceStats, MetronomeWidgetStore::encodePracticeStats(stats));
        }
        // Also reached when no start was found, which clears a leftover heartbeat. After a fold, a
        // later stop without knownStart finds no start to count again.
        t.remove(StoreKeys::practiceLiveStartedAt);
        t.remove(StoreKeys::practiceLiveHeartbeatAt);
    });
    return outcome;
}

std::int64_t practisedToday(const metronome::PracticeStats& stats, std::optional<platform::foundation::Date> runStart,
                            platform::foundation::Date now, const platform::foundation::Calendar& calendar) {
    const auto stored = stats.find(metronome::PracticeWeekSummary::dayKey(now, calendar));
    std::int64_t total = stored == stats.end() ? 0 : stored->second;
    if (runStart) {
        // The part of the run that falls on today.
        const auto from = std::max(*runStart, calendar.startOfDay(now).value_or(*runStart));
        // A run begun at 23:50 yesterday and looked at 00:10 counts from midnight, 600 seconds.
        // Without a start of day from the calendar, the whole run counts.
        const double seconds = std::floor(now.timeIntervalSince(from));
        // A start later than now gives a negative number and adds nothing. The upper bound keeps
        // the cast within int64 range.
        if (seconds > 0 && seconds < 9e18)
            total = platform::foundation::addSaturating(total, static_cast<std::int64_t>(seconds));
    }
    return total;
}

bool isDayKey(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // The length check above makes these indexes valid, and the digit check makes the arithmetic
    // below meaningful.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    // Month and day are checked separately, so "2024-02-31" passes and "2024-13-01" does not.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace app
