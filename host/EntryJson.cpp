/*
 * Turns the entries, practice summaries, timers and reload policies that pass through the host
 * into JSON objects. Dates all go through isoString(), so they read alike in each record, and
 * nested records are built by the smaller functions here, as the practice entry does with
 * summaryJson. The functions share no state and can be called in any order.
 */
#include "host/EntryJson.h"

namespace host {

using platform::json::Json;

Json entryJson(const metronome::MetronomeControlEntry& entry) {
    Json json = Json::object();
    json["date"] = entry.date.isoString();
    json["snapshot"] = entry.snapshot;
    return json;
}

Json entryJson(const metronome::MetronomePresetsEntry& entry) {
    Json json = Json::object();
    json["date"] = entry.date.isoString();
    json["snapshot"] = entry.snapshot;
    json["prefersSampleForEmpty"] = entry.prefersSampleForEmpty;
    return json;
}

Json entryJson(const metronome::MetronomeLockScreenEntry& entry) {
    // Goes through the control entry's overload, so both entries print the same two keys; a key
    // added there shows up here too.
    return entryJson(metronome::MetronomeControlEntry{entry.date, entry.snapshot});
}

Json summaryJson(const metronome::PracticeWeekSummary& summary) {
    Json days = Json::array();
    for (const auto& day : summary.days) {
        Json item = Json::object();
        item["date"] = day.date.isoString();
        item["seconds"] = day.seconds;
        item["isToday"] = day.isToday;
        item["didPractice"] = day.didPractice;
        days.push_back(std::move(item));
    }
    Json json = Json::object();
    json["totalSeconds"] = summary.totalSeconds;
    json["days"] = std::move(days);
    return json;
}

Json entryJson(const metronome::MetronomePracticeEntry& entry) {
    Json json = Json::object();
    json["date"] = entry.date.isoString();
    json["summary"] = summaryJson(entry.summary);
    return json;
}

Json timerJson(platform::foundation::Date start, platform::foundation::Date end,
               const std::optional<platform::foundation::Date>& pauseTime) {
    return Json::object({{"start", start.isoString()},
                         {"end", end.isoString()},
                         {"pauseTime", pauseTime ? Json(pauseTime->isoString()) : Json(nullptr)}});
}

Json policyJson(const platform::widgetkit::TimelineReloadPolicy& policy) {
    Json json = Json::object();
    json["type"] = std::string(platform::widgetkit::name(policy.kind()));
    // The date key is left out, not set to null, for a policy that carries no date.
    if (auto date = policy.date()) json["date"] = date->isoString();
    return json;
}

} // namespace host
