// A Live Activity's content state and attributes as the app hands them over: decoded, written
// again (which must read back the same), shown as `metronome-widgets activity state` shows them,
// and drawn on the lock screen and in the Dynamic Island (fresh and stale), laid out.

#include "MetronomeWidgets/LiveActivity/DailyTotalDisplay.h"
#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"
#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityWidget.h"
#include "fuzz/WidgetSupport.h"
#include "platform/foundation/Json.h"

using namespace metronome;
using namespace platform::ui;

namespace {

// Wraps the view in a fixed frame and proposes exactly that same size, so the content is laid out
// in the slot the caller names. Only the finiteness of the frames is checked: content may still
// stick out of the slot without failing the run.
void place(fuzz::World& world, const View& view, const Environment& env, Size size) {
    fuzz::checkFinite(
        layout(view.frame(size.width, size.height), ProposedSize::exactly(size), env, world.layoutServices));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);

    // The same text is tried as both types. Input that is not valid attributes simply skips this
    // block, while input that is not a valid state ends the run further down.
    if (const auto attributes = platform::json::decodeIfValid<MetronomeActivityAttributes>(text)) {
        const auto written = platform::json::serialize(platform::json::Json(*attributes));
        FUZZ_CHECK(platform::json::decode<MetronomeActivityAttributes>(written) == *attributes);
    }

    const auto state = platform::json::decodeIfValid<ContentState>(text);
    if (!state) return 0;
    const auto written = platform::json::serialize(platform::json::Json(*state));
    const auto again = platform::json::decode<ContentState>(written);
    FUZZ_CHECK(again == *state);
    // Equal states must hash alike, or a hashed container could miss one that was written and read
    // back.
    FUZZ_CHECK(std::hash<ContentState>()(again) == std::hash<ContentState>()(*state));

    auto& world = fuzz::World::shared();
    for (const bool stale : {false, true}) {
        // The adjusted copy feeds only the timer and JSON steps. The views below get the
        // unadjusted state together with the stale flag.
        const auto displayed = stale ? state->staleAdjusted() : *state;
        const auto timer = dailyTotalTimer(displayed);
        (void)platform::json::serialize(platform::json::Json(displayed));
        FUZZ_CHECK(std::isfinite(timer.start.timeIntervalSinceReferenceDate()));
        FUZZ_CHECK(std::isfinite(timer.end.timeIntervalSinceReferenceDate()));
        (void)timer.start.isoString();
        (void)timer.end.isoString();
        if (timer.pauseTime) (void)timer.pauseTime->isoString();

        // The language follows from the input's length, so a replayed input keeps it: 7 bytes give
        // German, 8 give English.
        const auto env = world.environment(platform::widgetkit::WidgetFamily::systemMedium, size % 2 ? "de" : "en");
        place(world, MetronomeLiveActivityWidget::lockScreen(*state, stale, env), env, {360, 160});
        const auto island = MetronomeLiveActivityWidget::dynamicIsland(*state, stale, env);
        // The pointers refer into the local island, which outlives both loops.
        for (const auto* piece :
             {&island.expandedLeading, &island.expandedCenter, &island.expandedTrailing, &island.expandedBottom}) {
            place(world, *piece, env, {340, 80});
        }
        for (const auto* piece : {&island.compactLeading, &island.compactTrailing, &island.minimal}) {
            place(world, *piece, env, {52, 36});
        }
    }
    const auto frozen = DailyTotalDurationFormat().format(Duration::ofSeconds(state->dailyTotalFrozenSeconds));
    FUZZ_CHECK(!frozen.empty());
    // Having no spoken value is allowed, but one that is present must not be empty.
    if (const auto spoken = dailyTotalSpokenValue(*state)) FUZZ_CHECK(!spoken->empty());
    (void)dailyTotalAccessibilityLabel(*state, world.strings, "de");
    return 0;
}
