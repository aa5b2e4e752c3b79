// The practice statistics as they sit in the app group. The store's quick reading of the form the
// app writes must agree with the full JSON reader on every input; what decodes is written again
// (which must read back the same) and answered as the practice widget answers a timeline request,
// idle and during a live run, its first and last entries drawn and laid out.

#include "MetronomeWidgets/Practice/MetronomePracticeTimelineProvider.h"
#include "MetronomeWidgets/Practice/MetronomePracticeWidgetView.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "fuzz/WidgetSupport.h"
#include "platform/foundation/Json.h"

using namespace metronome;
using platform::widgetkit::WidgetFamily;

namespace {

// The statistics as the full reader gives them: an object whose values are all integers.
std::optional<PracticeStats> fullyRead(std::string_view text) {
    try {
        const auto root = platform::json::parse(text);
        if (!root.is_object()) return std::nullopt;
        PracticeStats stats;
        for (const auto& [day, seconds] : root.items()) {
            stats.emplace(day, platform::json::Decoder(seconds, root).int64());
        }
        return stats;
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

void drawTimeline(fuzz::World& world, WidgetFamily family, const std::string& locale) {
    bool answered = false;
    MetronomePracticeTimelineProvider(world.services).getTimeline({family, false}, [&](auto timeline) {
        answered = true;
        FUZZ_CHECK(!timeline.entries.empty());
        for (std::size_t i = 0; i < timeline.entries.size(); ++i) {
            if (i != 0 && i + 1 != timeline.entries.size()) continue;
            for (const auto& day : timeline.entries[i].summary.days) FUZZ_CHECK(day.seconds >= 0 || day.didPractice);
            const auto env = world.environment(family, locale);
            fuzz::layoutWidget(world,
                               MetronomePracticeWidgetView{family, timeline.entries[i]}.body(world.services, env), env);
        }
    });
    FUZZ_CHECK(answered);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::store::Data bytes(data, data + size);
    const auto stats = MetronomeWidgetStore::decodePracticeStats(bytes);
    FUZZ_CHECK(stats == fullyRead(fuzz::text(data, size)));
    if (!stats) return 0;

    FUZZ_CHECK(MetronomeWidgetStore::decodePracticeStats(MetronomeWidgetStore::encodePracticeStats(*stats)) == stats);

    auto& world = fuzz::World::shared();
    FUZZ_CHECK(world.suite.set(StoreKeys::practiceStats, platform::store::Value(bytes)));
    const std::string locale = size % 2 ? "de" : "en";
    for (const bool live : {false, true}) {
        if (live) {
            // A run the app started two hours ago, its last heartbeat half a minute ago (Unix seconds).
            const double now = world.clock.now().timeIntervalSince1970();
            FUZZ_CHECK(world.suite.set(StoreKeys::practiceLiveStartedAt, platform::store::Value(now - 7200)));
            FUZZ_CHECK(world.suite.set(StoreKeys::practiceLiveHeartbeatAt, platform::store::Value(now - 30)));
        }
        for (const auto family :
             {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::accessoryRectangular}) {
            drawTimeline(world, family, locale);
        }
    }
    return 0;
}
