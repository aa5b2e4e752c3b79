// Timeline requests as the host makes them, against a real app-group suite on disk.

#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace {

using namespace metronome;
using platform::foundation::FixedClock;
using platform::store::SQLiteUserDefaults;

// A store folder holding a playing snapshot with five presets and a fresh heartbeat.
struct PlantedStore {
    std::filesystem::path dir;
    FixedClock clock{Date(788918400)};
    std::unique_ptr<SQLiteUserDefaults> suite;

    explicit PlantedStore(bool plant) {
        std::random_device random;
        dir = std::filesystem::temp_directory_path() / ("metronome-bench-" + std::to_string(random()));
        std::filesystem::create_directories(dir);
        suite = std::make_unique<SQLiteUserDefaults>(dir / "group.com.brisklet.metronome.sqlite");
        if (!plant) return;
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.isPlaying = true;
        for (int i = 0; i < 2; ++i) snapshot.presets.push_back(snapshot.presets[static_cast<std::size_t>(i)]);
        snapshot.updatedAt = clock.now();
        MetronomeWidgetStore(*suite).writeSnapshot(snapshot);
        suite->set(StoreKeys::practiceLiveHeartbeatAt, clock.now().timeIntervalSince1970() - 10);
    }
    ~PlantedStore() {
        suite.reset();
        std::filesystem::remove_all(dir);
    }
};

void controlTimeline(benchmark::State& state, bool plant) {
    PlantedStore store(plant);
    platform::notify::RecordingNotifyCenter notifyCenter;
    platform::widgetkit::RecordingWidgetCenter widgetCenter;
    platform::intents::MainActor mainActor;
    const platform::foundation::FixedCalendarSource calendars(*platform::foundation::Calendar::make("UTC", "en_US"));
    const Services services{store.clock, *store.suite, notifyCenter, widgetCenter, mainActor, calendars};
    const MetronomeControlTimelineProvider provider(services);
    for (auto _ : state) {
        auto timeline = platform::widgetkit::request(provider, platform::widgetkit::TimelineRequest::timeline, {});
        benchmark::DoNotOptimize(timeline);
    }
}

void BM_ControlGetTimeline_FivePresets(benchmark::State& state) {
    controlTimeline(state, true);
}
void BM_ControlGetTimeline_NothingStored(benchmark::State& state) {
    controlTimeline(state, false);
}

} // namespace

BENCHMARK(BM_ControlGetTimeline_FivePresets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControlGetTimeline_NothingStored)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
