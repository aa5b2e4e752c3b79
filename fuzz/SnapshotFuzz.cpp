// The snapshot as it sits in the app group: decoded, written again (which must read back the
// same), and answered as the control, presets and lock-screen widgets answer a timeline request,
// each entry drawn and laid out.

#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenTimelineProvider.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidgetView.h"
#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"
#include "MetronomeWidgets/Presets/MetronomePresetsWidgetView.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "fuzz/WidgetSupport.h"

using namespace metronome;
using platform::widgetkit::WidgetFamily;

namespace {

// Builds the provider over the world's services, asks it for one timeline and lays out the body of
// a ViewType made from each entry, so that layoutWidget can check every frame. The callback is
// generic because each provider has its own entry type.
template <class Provider, class ViewType>
void drawTimeline(fuzz::World& world, WidgetFamily family, const std::string& locale) {
    // The callback writes to this local by reference, so the provider has to answer before
    // getTimeline returns. The check after the call fails for a provider that never answers.
    bool answered = false;
    Provider(world.services).getTimeline({family, false}, [&](auto timeline) {
        answered = true;
        FUZZ_CHECK(!timeline.entries.empty());
        for (auto& entry : timeline.entries) {
            const auto env = world.environment(family, locale);
            fuzz::layoutWidget(world, ViewType{family, std::move(entry)}.body(world.services, env), env);
        }
    });
    FUZZ_CHECK(answered);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::store::Data bytes(data, data + size);
    const auto snapshot = MetronomeWidgetStore::decodeSnapshot(bytes);
    // Bytes that do not decode are a proper outcome, and end the run before the world is touched.
    if (!snapshot) return 0;

    const auto encoded = MetronomeWidgetStore::encodeSnapshot(*snapshot);
    FUZZ_CHECK(encoded);
    // Both sides are optionals: a rewritten snapshot that fails to decode is empty, differs from
    // the one held, and fails here too.
    FUZZ_CHECK(MetronomeWidgetStore::decodeSnapshot(*encoded) == snapshot);

    // shared() empties the suite on each call, so it has to come before the values are set.
    auto& world = fuzz::World::shared();
    // The input's own bytes are stored, not the rewritten ones, so the providers read the form
    // that came in.
    FUZZ_CHECK(world.suite.set(StoreKeys::snapshot, platform::store::Value(bytes)));
    // Onboarded, so that cards link and toggles run; German for every other input.
    FUZZ_CHECK(world.suite.set(StoreKeys::onboardingCompleted, platform::store::Value(true)));
    // The size decides, so an input replayed alone draws in the same locale: 5 bytes give "de", 4
    // give "en".
    const std::string locale = size % 2 ? "de" : "en";
    drawTimeline<MetronomeControlTimelineProvider, MetronomeControlWidgetView>(world, WidgetFamily::systemSmall,
                                                                               locale);
    drawTimeline<MetronomeControlTimelineProvider, MetronomeControlWidgetView>(world, WidgetFamily::systemMedium,
                                                                               locale);
    drawTimeline<MetronomePresetsTimelineProvider, MetronomePresetsWidgetView>(world, WidgetFamily::systemMedium,
                                                                               locale);
    drawTimeline<MetronomePresetsTimelineProvider, MetronomePresetsWidgetView>(world, WidgetFamily::systemLarge,
                                                                               locale);
    drawTimeline<MetronomeLockScreenTimelineProvider, MetronomeLockScreenWidgetView>(
        world, WidgetFamily::accessoryCircular, locale);
    return 0;
}
