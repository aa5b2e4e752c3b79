// Timeline requests as the host makes them, against a real app-group suite on disk.

#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenTimelineProvider.h"
#include "MetronomeWidgets/Practice/MetronomePracticeTimelineProvider.h"
#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "bench/Planted.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace {

using namespace metronome;
using platform::foundation::FixedClock;
using platform::store::SQLiteUserDefaults;

// A store folder holding a playing snapshot with five presets (or `presets`) and a fresh heartbeat.
struct PlantedStore {
    std::filesystem::path dir;
    // The clock stands still, so every iteration asks for the same moment and the planted
    // heartbeat never ages, however long the benchmark runs.
    FixedClock clock{Date(788918400)};
    // Held by pointer so that the destructor can close the database before the members themselves
    // are destroyed.
    std::unique_ptr<SQLiteUserDefaults> suite;

    explicit PlantedStore(bool plant, std::size_t presets = 5) {
        std::random_device random;
        // The random suffix keeps runs on one machine out of each other's folders.
        dir = std::filesystem::temp_directory_path() / ("metronome-bench-" + std::to_string(random()));
        std::filesystem::create_directories(dir);
        suite = std::make_unique<SQLiteUserDefaults>(dir / "group.com.brisklet.metronome.sqlite");
        // Without planting, the suite is still opened on disk but holds no keys, which is the case
        // NothingStored measures.
        if (!plant) return;
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.isPlaying = true;
        // Fills the list up by repeating the first three presets, so the sample must hold at least
        // three. For five, i = 3 and 4 append copies of presets 0 and 1; for 10000, 9997 copies
        // are added.
        for (std::size_t i = 3; i < presets; ++i) snapshot.presets.push_back(snapshot.presets[i % 3]);
        // The total is a field of its own and does not follow the list, so it is set to match by
        // hand.
        snapshot.totalPresetCount = static_cast<std::int64_t>(presets);
        snapshot.updatedAt = clock.now();
        bench::planted(MetronomeWidgetStore(*suite).writeSnapshot(snapshot));
        bench::planted(suite->set(StoreKeys::practiceLiveHeartbeatAt, clock.now().timeIntervalSince1970() - 10));
        // A week of practice and a run that started 20 minutes ago.
        bench::planted(
            suite->set(StoreKeys::practiceStats,
                       platform::foundation::dataFromString(R"({"2025-12-29":1800,"2025-12-30":2400,"2025-12-31":600,)"
                                                            R"("2026-01-01":1200,"2026-01-02":900,"2026-01-03":3000,)"
                                                            R"("2026-01-04":300})")));
        bench::planted(suite->set(StoreKeys::practiceLiveStartedAt, clock.now().timeIntervalSince1970() - 1200));
    }
    ~PlantedStore() {
        // Members outlive the destructor's body, so without this reset the database would still be
        // open while its folder is deleted.
        suite.reset();
        std::filesystem::remove_all(dir);
    }
};

// Builds the store, services and provider once, outside the timed loop, so an iteration measures
// one request and the destruction of its result. Locals are destroyed in reverse order, so the
// store outlives the services and provider built on it.
template <class Provider>
void timeline(benchmark::State& state, bool plant, std::size_t presets = 5) {
    PlantedStore store(plant, presets);
    platform::notify::RecordingNotifyCenter notifyCenter;
    platform::widgetkit::RecordingWidgetCenter widgetCenter;
    platform::intents::MainActor mainActor;
    const platform::foundation::FixedCalendarSource calendars(
        *platform::foundation::Calendar::make("Europe/Berlin", "de_DE"));
    const Services services{store.clock, *store.suite, notifyCenter, widgetCenter, mainActor, calendars};
    const Provider provider(services);
    for (auto _ : state) {
        auto result = platform::widgetkit::request(provider, platform::widgetkit::TimelineRequest::timeline, {});
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(result);
    }
}

void BM_ControlGetTimeline_FivePresets(benchmark::State& state) {
    timeline<MetronomeControlTimelineProvider>(state, true);
}
void BM_ControlGetTimeline_NothingStored(benchmark::State& state) {
    // Set against FivePresets, this shows how much of a request comes from having stored state.
    timeline<MetronomeControlTimelineProvider>(state, false);
}
void BM_PresetsGetTimeline_FivePresets(benchmark::State& state) {
    timeline<MetronomePresetsTimelineProvider>(state, true);
}
// A user with ten thousand presets: the widget shows three.
void BM_PresetsGetTimeline_TenThousandPresets(benchmark::State& state) {
    // Same request as FivePresets, so the difference between the two is the cost of the longer
    // stored list.
    timeline<MetronomePresetsTimelineProvider>(state, true, 10000);
}
void BM_LockScreenGetTimeline_FivePresets(benchmark::State& state) {
    timeline<MetronomeLockScreenTimelineProvider>(state, true);
}
// Live: 31 entries, each a week summary, over a week of statistics.
void BM_PracticeGetTimeline_Live(benchmark::State& state) {
    timeline<MetronomePracticeTimelineProvider>(state, true);
}

} // namespace

BENCHMARK(BM_ControlGetTimeline_FivePresets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControlGetTimeline_NothingStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresetsGetTimeline_FivePresets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresetsGetTimeline_TenThousandPresets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockScreenGetTimeline_FivePresets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PracticeGetTimeline_Live)->Unit(benchmark::kMicrosecond);

// Defines main, so it stands outside the unnamed namespace and appears once per program.
BENCHMARK_MAIN();
