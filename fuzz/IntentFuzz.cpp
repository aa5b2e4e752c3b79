// An intent as the command line or a tap makes it: a type of the catalogue and parameters as
// text (its own names or any other, values of any shape), performed on a store that holds the
// sample snapshot or nothing. It is refused with an IntentError or made; a made intent is made
// again from the values it carries, performs without throwing, and leaves a store whose snapshot
// and pending action still decode.

#include "MetronomeWidgets/Intents/MetronomeIntentCatalogue.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "fuzz/WidgetSupport.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"

using namespace metronome;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    auto& world = fuzz::World::shared();
    const auto& catalogue = metronomeIntentCatalogue();
    const auto& entries = catalogue.entries();
    const auto& entry = entries[in.pick(entries.size())];
    const auto& parameters = entry.metadata->parameters;

    std::vector<std::pair<std::string, std::string>> texts;
    const std::size_t count = in.pick(4);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name =
            in.boolean() && !parameters.empty() ? parameters[in.pick(parameters.size())].name : in.string(12);
        std::string value = in.string(40);
        texts.emplace_back(std::move(name), std::move(value));
    }
    const MetronomeWidgetStore store(world.suite);
    if (in.boolean()) FUZZ_CHECK(store.writeSnapshot(MetronomeWidgetSnapshot::sample(world.clock)));

    std::unique_ptr<MetronomeWidgetIntent> intent;
    try {
        intent = catalogue.make(entry.metadata->typeName, texts);
    } catch (const platform::intents::IntentError&) {
        return 0;
    }
    const auto again = catalogue.make(intent->action());
    FUZZ_CHECK(again->parameters() == intent->parameters());

    // Centers of its own: what one input announces is not kept for the next.
    platform::notify::RecordingNotifyCenter notifyCenter;
    platform::widgetkit::RecordingWidgetCenter widgetCenter;
    const Services services{world.clock, world.suite, notifyCenter, widgetCenter, world.mainActor, world.calendars};
    intent->perform(services);

    if (const auto snapshot = world.suite.data(StoreKeys::snapshot)) {
        FUZZ_CHECK(MetronomeWidgetStore::decodeSnapshot(*snapshot).has_value());
    }
    if (const auto action = world.suite.data(StoreKeys::pendingAction)) {
        FUZZ_CHECK(
            platform::json::decodeIfValid<MetronomeWidgetPendingAction>(platform::foundation::stringView(*action))
                .has_value());
    }
    return 0;
}
