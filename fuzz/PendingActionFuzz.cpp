// The pending action as it sits in the app group: decoded by the rule of one case-named member,
// written again (which must read back the same), and read by the app as `metronome-app pending`
// prints it, which must always be writable JSON.

#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "app/core/StoreValueJson.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"

using namespace metronome;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);
    const auto action = platform::json::decodeIfValid<MetronomeWidgetPendingAction>(text);

    if (action) {
        // Exactly one member names a case (a repeated name counts once: the first is kept).
        const auto root = platform::json::parse(text);
        int cases = 0;
        for (const auto& [name, value] : root.items()) cases += pendingActionCaseNames.parse(name) ? 1 : 0;
        FUZZ_CHECK(cases == 1);
        const bool hasPreset = action->kind() == MetronomeWidgetPendingAction::Case::playPreset ||
                               action->kind() == MetronomeWidgetPendingAction::Case::applyPreset;
        FUZZ_CHECK(action->presetID().has_value() == hasPreset);

        const std::string written = platform::json::serialize(platform::json::Json(*action));
        FUZZ_CHECK(platform::json::decode<MetronomeWidgetPendingAction>(written) == *action);
    }

    const platform::store::Value stored(platform::store::Data(data, data + size));
    const auto json =
        app::pendingJson(stored, platform::store::Value(std::string("widget_homescreen_simple_play_small")));
    FUZZ_CHECK(json["action"].is_null() != action.has_value());
    (void)platform::json::serialize(json); // throws on text that is not UTF-8
    return 0;
}
