#include "host/EntryJson.h"

namespace host {

using platform::json::Json;

Json entryJson(const metronome::MetronomeControlEntry& entry) {
    Json json = Json::object();
    json["date"] = entry.date.isoString();
    json["snapshot"] = entry.snapshot;
    return json;
}

Json policyJson(const platform::widgetkit::TimelineReloadPolicy& policy) {
    Json json = Json::object();
    json["type"] = std::string(platform::widgetkit::name(policy.kind()));
    if (auto date = policy.date()) json["date"] = date->isoString();
    return json;
}

} // namespace host
