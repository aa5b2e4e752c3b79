#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/EnumTable.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace platform::activitykit {

// One Live Activity as the system keeps it: what the app gave (attributes and content state, as
// their compact JSON texts: the system passes them along and the extension decodes them), when
// it goes stale, and whether and when it ended and leaves the lock screen.
struct ActivityRecord {
    std::string id;
    std::string attributes;
    std::string contentState;
    std::optional<foundation::Date> staleDate;
    double relevanceScore = 0;
    foundation::Date startedAt;
    foundation::Date updatedAt;
    std::optional<foundation::Date> endedAt;
    // Set once ended: when the system takes it off the lock screen.
    std::optional<foundation::Date> dismissAt;

    bool operator==(const ActivityRecord&) const = default;
};

// Where an activity is in its life at a moment. An active or stale one shows on the lock screen
// and in the Dynamic Island; an ended one only on the lock screen, until it is dismissed.
enum class ActivityPhase { active, stale, ended, dismissed };

inline constexpr foundation::EnumTable activityPhaseNames{std::array{
    std::pair{ActivityPhase::active, std::string_view("active")},
    std::pair{ActivityPhase::stale, std::string_view("stale")},
    std::pair{ActivityPhase::ended, std::string_view("ended")},
    std::pair{ActivityPhase::dismissed, std::string_view("dismissed")},
}};

// The system's limits on an activity's life: it is active for at most this long after it started
// (then the system ends it, its content as last updated), and an ended one leaves the lock screen
// at most this long after its end (the default dismissal).
inline constexpr double maximumActiveDuration = 8 * 60 * 60;
inline constexpr double maximumDismissalDelay = 4 * 60 * 60;

// The record as the system holds it at `now`: ended at its eighth hour if its app never ended it,
// and dismissed no later than four hours after its end.
ActivityRecord asOf(ActivityRecord record, foundation::Date now);

// The phase at `now`, by those rules.
ActivityPhase phase(const ActivityRecord& record, foundation::Date now);

// The next moment the record changes phase by itself (goes stale, is ended by the system, is
// dismissed), as seen at `now`; absent when none comes.
std::optional<foundation::Date> nextPhaseChange(const ActivityRecord& record, foundation::Date now);

// Whether it shows in the Dynamic Island: not ended.
bool showsInIsland(const ActivityRecord& record, foundation::Date now);

// Which of `records` a presentation shows at `now`: the one `id` names, else the newest it shows
// (the lock screen every one not dismissed, the Dynamic Island only those not ended).
struct ShownActivity {
    enum class Outcome {
        shown,
        // No activity shows there.
        none,
        // `id` names no activity kept.
        unknown,
        // `id` names one that has ended: it shows on the lock screen only.
        ended,
    };
    Outcome outcome = Outcome::none;
    std::optional<ActivityRecord> record;
};
ShownActivity shownActivity(const std::vector<ActivityRecord>& records, bool island,
                            const std::optional<std::string>& id, foundation::Date now);

json::Json recordJson(const ActivityRecord& record, foundation::Date now);

// The activities the system keeps for the app, in a SQLite file of the system's own (apart from
// the app group): every change is one transaction, and a file that cannot be read reads as
// holding none. Several may be live at once; each keeps the system's rules above.
class ActivityStore {
public:
    // An ended activity stays on the lock screen this long unless told otherwise.
    static constexpr double defaultDismissal = maximumDismissalDelay;

    // `writer`: the side that changes activities (it may create the folder); readers never write.
    ActivityStore(std::filesystem::path file, bool writer);

    // Every activity kept, as the system holds it at `now` (see `asOf`), oldest first; those
    // dismissed by `now` are left out.
    std::vector<ActivityRecord> activities(foundation::Date now);
    [[nodiscard]] std::optional<ActivityRecord> find(const std::string& id, foundation::Date now);
    // The newest started that is not dismissed: the top of the lock screen.
    [[nodiscard]] std::optional<ActivityRecord> current(foundation::Date now);
    // Why the activities cannot be read, when they cannot: for a listing that must not show an
    // unreadable store as one holding none.
    [[nodiscard]] std::optional<std::string> readProblem() { return suite_.readProblem(); }
    const std::filesystem::path& file() const { return suite_.file(); }

    // Starts an activity (with `id` when given, else a new random one). Absent when the store
    // cannot be written, or `id` is kept already.
    [[nodiscard]] std::optional<ActivityRecord> start(const json::Json& attributes, const json::Json& contentState,
                                                      std::optional<foundation::Date> staleDate, foundation::Date now,
                                                      std::optional<std::string> id = std::nullopt);

    enum class Outcome { done, unknown, ended, failed };
    // New content, as ActivityKit's update takes it: the state and its stale date (none: never
    // stale); the state is kept when not given.
    [[nodiscard]] Outcome update(const std::string& id, const std::optional<json::Json>& contentState,
                                 std::optional<foundation::Date> staleDate, foundation::Date now);
    // Ends it, with a last state if given; it leaves the lock screen at `dismissAt`, but no sooner
    // than now and no later than four hours from now.
    [[nodiscard]] Outcome end(const std::string& id, const std::optional<json::Json>& contentState,
                              foundation::Date dismissAt, foundation::Date now);

private:
    std::vector<ActivityRecord> read();
    [[nodiscard]] Outcome change(const std::string& id, foundation::Date now,
                                 const std::function<void(ActivityRecord&)>& apply);

    store::SQLiteUserDefaults suite_;
};

} // namespace platform::activitykit
