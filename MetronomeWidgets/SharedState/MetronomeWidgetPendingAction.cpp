/*
 * Writes a pending action as JSON and reads it back, using one name table in both directions. The
 * payload is an object even for cases that carry nothing, and the reader insists on that.
 */
#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"

#include "platform/foundation/Json.h"

namespace metronome {

using platform::json::Decoder;
using platform::json::Json;

namespace {

// The reader's switch must decode "_0" for these same cases.
bool hasPayload(MetronomeWidgetPendingAction::Case c) {
    return c == MetronomeWidgetPendingAction::Case::playPreset || c == MetronomeWidgetPendingAction::Case::applyPreset;
}

} // namespace

void to_json(Json& json, const MetronomeWidgetPendingAction& action) {
    Json payload = Json::object();
    // The second check guards the dereference below it.
    if (hasPayload(action.kind()) && action.presetID()) payload["_0"] = platform::json::encodeUUID(*action.presetID());
    Json result = Json::object();
    result[std::string(pendingActionCaseNames.name(action.kind()))] = std::move(payload);
    json = std::move(result);
}

void from_json(const Decoder& decoder, MetronomeWidgetPendingAction& action) {
    decoder.expectObject();
    std::optional<std::pair<MetronomeWidgetPendingAction::Case, Decoder>> found;
    int count = 0;
    for (const auto& [name, value] : decoder.members()) {
        // Unknown names are skipped before counting: a "practice" member beside an unknown one
        // still decodes, while "practice" beside "openPresets" counts 2 and fails.
        if (const auto c = pendingActionCaseNames.parse(name)) {
            ++count;
            if (!found) found.emplace(*c, value);
        }
    }
    // Must come before `found` is dereferenced: only a count of 1 proves that it is filled, and an
    // empty object leaves it at 0.
    if (count != 1) decoder.fail("Invalid number of keys found, expected one.");
    const auto& [kind, payload] = *found;
    payload.expectObject();
    switch (kind) {
    case MetronomeWidgetPendingAction::Case::practice: action = MetronomeWidgetPendingAction::practice(); break;
    case MetronomeWidgetPendingAction::Case::openPresets: action = MetronomeWidgetPendingAction::openPresets(); break;
    case MetronomeWidgetPendingAction::Case::playPreset:
        action = MetronomeWidgetPendingAction::playPreset(payload.decode<platform::foundation::UUID>("_0"));
        break;
    case MetronomeWidgetPendingAction::Case::applyPreset:
        action = MetronomeWidgetPendingAction::applyPreset(payload.decode<platform::foundation::UUID>("_0"));
        break;
    }
}

} // namespace metronome
