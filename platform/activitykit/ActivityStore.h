#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/EnumTable.h"
#include "platform/foundation/Json.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace platform::activitykit {

// One Live Activity as the system keeps it: what the app gave (attributes and content state, as
// their JSON), when it goes stale, and whether and when it ended and leaves the lock screen.
struct ActivityRecord {
    std::string id;
    json::Json attributes;
    json::Json contentState;
    std::optional<foundation::Date> staleDate;
    double relevanceScore = 0;
    foundation::Date startedAt;
    foundation::Date updatedAt;
    std::optional<foundation::Date> endedAt;
    // Set once ended: when the system takes it off the lock screen.
    std::optional<foundation::Date> dismissAt;

    bool operator==(const ActivityRecord&) const = default;
};

// Where an activity is in its life at a moment.
enum class ActivityPhase { active, stale, ended, dismissed };

inline constexpr foundation::EnumTable activityPhaseNames{std::array{
    std::pair{ActivityPhase::active, std::string_view("active")},
    std::pair{ActivityPhase::stale, std::string_view("stale")},
    std::pair{ActivityPhase::ended, std::string_view("ended")},
    std::pair{ActivityPhase::dismissed, std::string_view("dismissed")},
}};

ActivityPhase phase(const ActivityRecord& record, foundation::Date now);

json::Json recordJson(const ActivityRecord& record, foundation::Date now);

// The activities the system keeps for the app, in a SQLite file of the system's own (apart from
// the app group): every change is one transaction, and a file that cannot be read reads as
// holding none. At most one activity is live at a time.
class ActivityStore {
public:
    // An ended activity stays on the lock screen this long unless told otherwise.
    static constexpr double defaultDismissal = 4 * 60 * 60;

    // `writer`: the side that changes activities (it may create the folder); readers never write.
    ActivityStore(std::filesystem::path file, bool writer);

    // Every activity kept, oldest first; those dismissed by `now` are left out.
    std::vector<ActivityRecord> activities(foundation::Date now);
    std::optional<ActivityRecord> find(const std::string& id, foundation::Date now);
    // The one the lock screen shows: the latest started that is not dismissed.
    std::optional<ActivityRecord> current(foundation::Date now);

    // Starts an activity; one still live is ended first, with the default dismissal. Absent when
    // the store cannot be written.
    std::optional<ActivityRecord> start(json::Json attributes, json::Json contentState,
                                        std::optional<foundation::Date> staleDate, foundation::Date now);

    enum class Outcome { done, unknown, ended, failed };
    // New content, as ActivityKit's update takes it: the state and its stale date (none: never
    // stale); the state is kept when not given.
    Outcome update(const std::string& id, std::optional<json::Json> contentState,
                   std::optional<foundation::Date> staleDate, foundation::Date now);
    // Ends it, with a last state if given; it leaves the lock screen at `dismissAt`.
    Outcome end(const std::string& id, std::optional<json::Json> contentState, foundation::Date dismissAt,
                foundation::Date now);

private:
    std::vector<ActivityRecord> read();
    Outcome change(const std::string& id, foundation::Date now, const std::function<void(ActivityRecord&)>& apply);

    store::SQLiteUserDefaults suite_;
};

} // namespace platform::activitykit
