/*
 * Turns the widgets' timeline entries into JSON objects for the host. Each entry carries its date
 * as text beside the record it draws from, and the practice summary is spelled out day by day
 * here.
 */
#include "MetronomeWidgets/Bundle/MetronomeWidgetEntryJson.h"

#include "platform/foundation/Json.h"

namespace metronome {

using platform::json::Json;

Json entryJson(const MetronomeControlEntry& entry) {
    Json json = Json::object();
    json["date"] = entry.date.isoString();
    json["snapshot"] = entry.snapshot;
    return json;
}

Json entryJson(const MetronomePresetsEntry& entry) {
    Json json = Json::object();
    json["date"] = entry.date.isoString();
    json["snapshot"] = entry.snapshot;
    json["prefersSampleForEmpty"] = entry.prefersSampleForEmpty;
    return json;
}

Json entryJson(const MetronomeLockScreenEntry& entry) {
    // Goes through the control entry's overload, so both widgets share one JSON shape: a key added
    // there appears here too.
    return entryJson(MetronomeControlEntry{entry.date, entry.snapshot});
}

Json summaryJson(const PracticeWeekSummary& summary) {
    // Starts as an array, so a summary without days still gives an empty list under "days".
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

Json entryJson(const MetronomePracticeEntry& entry) {
    Json json = Json::object();
    json["date"] = entry.date.isoString();
    json["summary"] = summaryJson(entry.summary);
    return json;
}

} // namespace metronome
