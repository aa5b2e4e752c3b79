// Intents as the host runs them: the store on disk, the notification and reload requests on a
// real session bus (run under dbus-run-session).

#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "MetronomeWidgets/Intents/AdjustBPMMetronomeWidgetIntent.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "bench/Planted.h"
#include "host/core/HostWidgetCenter.h"
#include "platform/notify/DBusNotifyCenter.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace {

using namespace metronome;

void BM_AdjustBPMPerform(benchmark::State& state) {
    std::random_device random;
    const auto dir = std::filesystem::temp_directory_path() / ("metronome-bench-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    {
        platform::foundation::SystemClock clock;
        platform::store::SQLiteUserDefaults suite(dir / "group.com.brisklet.metronome.sqlite");
        platform::notify::DBusNotifyCenter notifyCenter;
        host::HostWidgetCenter widgetCenter;
        platform::intents::MainActor mainActor;
        const platform::foundation::FixedCalendarSource calendars(platform::foundation::Calendar::system());
        const Services services{clock, suite, notifyCenter, widgetCenter, mainActor, calendars};
        bench::planted(MetronomeWidgetStore(suite).writeSnapshot(MetronomeWidgetSnapshot::sample(clock)));
        if (!platform::notify::SessionBus::connect()) state.SkipWithError("no session bus");

        // Alternating steps keep the tempo inside its range, so every run writes a change.
        const AdjustBPMMetronomeWidgetIntent up(1, "widget_homescreen_simple_play_medium");
        const AdjustBPMMetronomeWidgetIntent down(-1, "widget_homescreen_simple_play_medium");
        bool upwards = true;
        for (auto _ : state) {
            (upwards ? up : down).perform(services);
            upwards = !upwards;
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_AdjustBPMPerform)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
