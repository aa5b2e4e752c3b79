// The presets as they sit in the stored snapshot (its "presets" member): decoded, written again
// (which must read back the same), and drawn by the presets widget, playing the second one.

#include "MetronomeWidgets/Presets/MetronomePresetsWidgetView.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "fuzz/WidgetSupport.h"
#include "platform/foundation/Json.h"

using namespace metronome;
using platform::widgetkit::WidgetFamily;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto presets = platform::json::decodeIfValid<std::vector<PresetItem>>(fuzz::text(data, size));
    if (!presets) return 0;

    platform::json::Json written = platform::json::Json::array();
    for (const auto& preset : *presets) written.push_back(preset);
    FUZZ_CHECK(platform::json::decode<std::vector<PresetItem>>(platform::json::serialize(written)) == *presets);

    auto& world = fuzz::World::shared();
    FUZZ_CHECK(world.suite.set(StoreKeys::onboardingCompleted, platform::store::Value(true)));
    auto snapshot = MetronomeWidgetSnapshot::sample(world.clock);
    snapshot.presets = *presets;
    snapshot.totalPresetCount = static_cast<std::int64_t>(presets->size()) + 2;
    snapshot.isPlaying = true;
    if (presets->size() > 1) snapshot.activePresetID = (*presets)[1].id;
    for (const auto family : {WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
        const auto env = world.environment(family, size % 2 ? "de" : "en");
        const MetronomePresetsEntry entry{world.clock.now(), snapshot, false};
        fuzz::layoutWidget(world, MetronomePresetsWidgetView{family, entry}.body(world.services, env), env);
    }
    return 0;
}
