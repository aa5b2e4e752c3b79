/*
 * Keeps activities as one JSON list in a SQLite suite and works out from their dates what state
 * each is in at a given moment. No phase is stored: asOf fills in the end and dismissal that time
 * has brought about, and the phase, the next change and what is shown all follow from that. Reads
 * leave the store as it is. start and change read the list, alter it and write it back whole
 * within one transaction, and that is also when dismissed records drop out.
 */
#include "platform/activitykit/ActivityStore.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UUID.h"

namespace platform::activitykit {

using foundation::Date;
using json::Json;

namespace {

// All records share this one value, so changing one means rewriting the list; outside a
// transaction, two writers could each undo the other's change.
constexpr std::string_view recordsKey = "activities";

// Dates are kept as seconds since the reference date, as the platform's coders write them.
Json dateJson(const std::optional<Date>& date) {
    return date ? Json(date->timeIntervalSinceReferenceDate()) : Json(nullptr);
}

// A missing key, a null, a value that is no number and one that is not finite all read as no date.
// The null that dateJson writes for an absent date therefore comes back as absent.
std::optional<Date> dateOf(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number()) return std::nullopt;
    const double seconds = it->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    return Date(seconds);
}

// The attributes and content state are JSON texts in the record. They are parsed here to nest as
// values instead of quoted strings, and recordOf serializes them back.
Json storedJson(const ActivityRecord& r) {
    return Json::object({{"id", r.id},
                         {"attributes", json::parse(r.attributes)},
                         {"contentState", json::parse(r.contentState)},
                         {"staleDate", dateJson(r.staleDate)},
                         {"relevanceScore", r.relevanceScore},
                         {"startedAt", dateJson(r.startedAt)},
                         {"updatedAt", dateJson(r.updatedAt)},
                         {"endedAt", dateJson(r.endedAt)},
                         {"dismissAt", dateJson(r.dismissAt)}});
}

// A stored record; absent when it is not one (it is then left out, as if never kept).
[[nodiscard]] std::optional<ActivityRecord> recordOf(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto started = dateOf(json, "startedAt");
    const auto updated = dateOf(json, "updatedAt");
    // The id and these two dates have no sensible fallback, so a record lacking one is dropped.
    // The other fields are optional or keep a default.
    if (id == json.end() || !id->is_string() || !started || !updated) return std::nullopt;
    ActivityRecord r;
    r.id = id->get<std::string>();
    r.attributes = json::serialize(json.value("attributes", Json::object()));
    r.contentState = json::serialize(json.value("contentState", Json::object()));
    r.staleDate = dateOf(json, "staleDate");
    const auto relevance = json.find("relevanceScore");
    if (relevance != json.end() && relevance->is_number() && std::isfinite(relevance->get<double>())) {
        r.relevanceScore = relevance->get<double>();
    }
    r.startedAt = *started;
    r.updatedAt = *updated;
    r.endedAt = dateOf(json, "endedAt");
    r.dismissAt = dateOf(json, "dismissAt");
    return r;
}

// An absent value, one that is not data, and one that is not a JSON list all give an empty list. A
// single bad item costs only itself.
std::vector<ActivityRecord> recordsOf(const std::optional<store::Value>& value) {
    std::vector<ActivityRecord> records;
    const auto* data = value ? std::get_if<foundation::Data>(&*value) : nullptr;
    if (data == nullptr) return records;
    try {
        const Json list = json::parse(std::span<const std::uint8_t>(*data));
        if (!list.is_array()) return records;
        for (const auto& item : list) {
            if (auto record = recordOf(item)) records.push_back(std::move(*record));
        }
    } catch (const json::DecodingError&) {
        // Not readable: holds none.
    }
    return records;
}

foundation::Data encoded(const std::vector<ActivityRecord>& records) {
    Json list = Json::array();
    for (const auto& r : records) list.push_back(storedJson(r));
    return foundation::dataFromString(json::serialize(list));
}

} // namespace

// Works on a copy, so the store does not change. Applying it again with the same `now` changes
// nothing, which lets callers pass a completed record to phase.
ActivityRecord asOf(ActivityRecord record, Date now) {
    if (!record.endedAt && now >= record.startedAt + maximumActiveDuration) {
        // Its app never ended it: the system does, eight hours after its start.
        record.endedAt = record.startedAt + maximumActiveDuration;
    }
    // This comes after the step above because an end filled in there needs a dismissal too. A
    // missing dismissal becomes the latest one allowed, a later one is cut back to it, and an
    // earlier one stays.
    if (record.endedAt) {
        const Date latest = *record.endedAt + maximumDismissalDelay;
        if (!record.dismissAt || latest < *record.dismissAt) record.dismissAt = latest;
    }
    return record;
}

// The end is checked before the stale date, so an ended activity whose stale date has passed is
// not called stale. Each boundary belongs to the new phase: at the very moment of dismissAt the
// activity is already dismissed.
ActivityPhase phase(const ActivityRecord& stored, Date now) {
    const ActivityRecord record = asOf(stored, now);
    if (record.endedAt)
        return record.dismissAt && *record.dismissAt <= now ? ActivityPhase::dismissed : ActivityPhase::ended;
    if (record.staleDate && *record.staleDate <= now) return ActivityPhase::stale;
    return ActivityPhase::active;
}

std::optional<Date> nextPhaseChange(const ActivityRecord& stored, Date now) {
    const ActivityRecord record = asOf(stored, now);
    std::optional<Date> next;
    const auto consider = [&](const std::optional<Date>& moment) {
        // Only moments strictly after `now` count, so a caller that wakes at the returned time and
        // asks again gets the following change, not the same one. A date that is not finite is no
        // moment to wait for.
        if (moment && *moment > now && std::isfinite(moment->timeIntervalSinceReferenceDate()) &&
            (!next || *moment < *next)) {
            next = moment;
        }
    };
    if (record.endedAt) {
        consider(record.dismissAt);
    } else {
        // Started at 08:00 with a stale date of 09:00, an activity asked about at 08:30 gives
        // 09:00; asked at 09:00 it gives 16:00, when asOf ends it.
        consider(record.staleDate);
        consider(record.startedAt + maximumActiveDuration);
    }
    return next;
}

// An ended activity leaves the island at once, though it is not dismissed yet and may still show
// elsewhere.
bool showsInIsland(const ActivityRecord& record, Date now) {
    const auto p = phase(record, now);
    return p == ActivityPhase::active || p == ActivityPhase::stale;
}

ShownActivity shownActivity(const std::vector<ActivityRecord>& records, bool island,
                            const std::optional<std::string>& id, Date now) {
    ShownActivity out;
    for (const auto& record : records) {
        if (phase(record, now) == ActivityPhase::dismissed) continue;
        const bool shown = !island || showsInIsland(record, now);
        // With an id, the first record that has it and is not dismissed decides, whatever else is
        // in the list. If it may not show, the outcome says that it ended and no record is given.
        if (id) {
            if (record.id != *id) continue;
            out.outcome = shown ? ShownActivity::Outcome::shown : ShownActivity::Outcome::ended;
            if (shown) out.record = record;
            return out;
        }
        // Without an id the latest start wins, and on equal starts the one later in the list.
        if (shown && (!out.record || record.startedAt >= out.record->startedAt)) {
            out.outcome = ShownActivity::Outcome::shown;
            out.record = record;
        }
    }
    // A dismissed activity was passed over in the loop, so its id comes out as unknown, just like
    // one that was never there.
    if (id) out.outcome = ShownActivity::Outcome::unknown;
    return out;
}

// Describes the activity as it stands at `now`, with the end and dismissal filled in and dates as
// ISO text, unlike storedJson, which keeps the bare stored fields for reading back.
Json recordJson(const ActivityRecord& stored, Date now) {
    const ActivityRecord r = asOf(stored, now);
    const auto iso = [](const std::optional<Date>& date) { return date ? Json(date->isoString()) : Json(nullptr); };
    return Json::object({{"id", r.id},
                         {"phase", std::string(activityPhaseNames.name(phase(r, now)))},
                         {"attributes", json::parse(r.attributes)},
                         {"contentState", json::parse(r.contentState)},
                         {"staleDate", iso(r.staleDate)},
                         {"relevanceScore", r.relevanceScore},
                         {"startedAt", iso(r.startedAt)},
                         {"updatedAt", iso(r.updatedAt)},
                         {"endedAt", iso(r.endedAt)},
                         {"dismissAt", iso(r.dismissAt)}});
}

ActivityStore::ActivityStore(std::filesystem::path file, bool writer)
    : suite_(std::move(file), store::SQLiteUserDefaults::Options{writer, 5000}) {}

std::vector<ActivityRecord> ActivityStore::read() {
    return recordsOf(suite_.object(recordsKey));
}

// Dismissed records are only left out of the result; they stay in the store until a start or a
// change writes the list again. The rest are returned as completed by asOf.
std::vector<ActivityRecord> ActivityStore::activities(Date now) {
    std::vector<ActivityRecord> kept;
    for (auto& record : read()) {
        if (phase(record, now) != ActivityPhase::dismissed) kept.push_back(asOf(std::move(record), now));
    }
    return kept;
}

std::optional<ActivityRecord> ActivityStore::find(const std::string& id, Date now) {
    for (auto& record : activities(now)) {
        if (record.id == id) return std::move(record);
    }
    return std::nullopt;
}

// Ended activities count as well until they are dismissed. On equal starts the later one in the
// list wins, as in shownActivity.
std::optional<ActivityRecord> ActivityStore::current(Date now) {
    std::optional<ActivityRecord> latest;
    for (auto& record : activities(now)) {
        if (!latest || record.startedAt >= latest->startedAt) latest = std::move(record);
    }
    return latest;
}

std::optional<ActivityRecord> ActivityStore::start(const Json& attributes, const Json& contentState,
                                                   std::optional<Date> staleDate, Date now,
                                                   std::optional<std::string> id) {
    ActivityRecord record;
    record.id = id ? std::move(*id) : foundation::UUID::random().uuidString();
    record.attributes = json::serialize(attributes);
    record.contentState = json::serialize(contentState);
    record.staleDate = staleDate;
    record.startedAt = now;
    record.updatedAt = now;
    // Set inside the transaction and read after it, to tell a refused id from a new record.
    bool taken = false;
    const bool written = suite_.transaction([&](store::UserDefaults::Transaction& t) {
        std::vector<ActivityRecord> kept;
        for (auto& r : recordsOf(t.object(recordsKey))) {
            // Skipping dismissed records before the id check frees their ids for use again, and
            // drops them from the list written below.
            if (phase(r, now) == ActivityPhase::dismissed) continue;
            taken = taken || r.id == record.id;
            kept.push_back(std::move(r));
        }
        // Leaving without a set keeps the stored list as it was, dismissed records included.
        if (taken) return;
        kept.push_back(record);
        t.set(recordsKey, encoded(kept));
    });
    if (!written || taken) return std::nullopt;
    return record;
}

// The shared path of update and end: finds the record, lets `apply` alter it and stamps updatedAt.
// A dismissed or absent id gives unknown, an ended one gives ended, and in both cases `apply` does
// not run.
ActivityStore::Outcome ActivityStore::change(const std::string& id, Date now,
                                             const std::function<void(ActivityRecord&)>& apply) {
    Outcome outcome = Outcome::unknown;
    const bool written = suite_.transaction([&](store::UserDefaults::Transaction& t) {
        std::vector<ActivityRecord> kept;
        for (auto& r : recordsOf(t.object(recordsKey))) {
            if (phase(r, now) == ActivityPhase::dismissed) continue;
            if (r.id == id) {
                // The time limit is applied first, so an activity past its longest run is refused
                // as ended even though the store holds no end for it. The other records go back as
                // they were stored.
                r = asOf(std::move(r), now);
                if (r.endedAt) {
                    outcome = Outcome::ended;
                } else {
                    apply(r);
                    r.updatedAt = now;
                    outcome = Outcome::done;
                }
            }
            kept.push_back(std::move(r));
        }
        // Only a change is written.
        if (outcome == Outcome::done) t.set(recordsKey, encoded(kept));
    });
    // An outcome set inside the transaction holds only if the transaction went through.
    return written ? outcome : Outcome::failed;
}

// The two optionals differ when empty: no content state keeps the old one, while no stale date
// clears the one set before.
ActivityStore::Outcome ActivityStore::update(const std::string& id, const std::optional<Json>& contentState,
                                             std::optional<Date> staleDate, Date now) {
    return change(id, now, [&](ActivityRecord& r) {
        if (contentState) r.contentState = json::serialize(*contentState);
        r.staleDate = staleDate;
    });
}

ActivityStore::Outcome ActivityStore::end(const std::string& id, const std::optional<Json>& contentState,
                                          Date dismissAt, Date now) {
    return change(id, now, [&](ActivityRecord& r) {
        if (contentState) r.contentState = json::serialize(*contentState);
        r.endedAt = now;
        // A dismissal before `now` becomes `now`, so the activity counts as dismissed at once; one
        // too far ahead is cut to the longest delay after the end, the same limit asOf applies.
        r.dismissAt = std::clamp(dismissAt, now, now + maximumDismissalDelay);
    });
}

} // namespace platform::activitykit
