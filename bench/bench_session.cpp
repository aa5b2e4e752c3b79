// The host session over time: a virtual day of every widget, and one tick of a live session.

#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "bench/Planted.h"
#include "host/core/HostSession.h"
#include "platform/foundation/Json.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace {

using namespace metronome;
using platform::foundation::Date;

constexpr double day = 24 * 60 * 60;
const Date start = *Date::parse("2026-12-14T09:00:00Z");

// The app-group suite on disk, except that the app's heartbeat is always 30 s old: the app
// plays all day.
class PlayingAllDay final : public platform::store::UserDefaults {
public:
    PlayingAllDay(platform::store::UserDefaults& suite, const platform::foundation::Clock& clock)
        : suite_(suite), clock_(clock) {}
    std::optional<platform::store::Value> object(std::string_view key) override {
        if (key == StoreKeys::practiceLiveHeartbeatAt) return clock_.now().timeIntervalSince1970() - 30;
        return suite_.object(key);
    }
    bool set(std::string_view key, const platform::store::Value& value) override { return suite_.set(key, value); }
    bool remove(std::string_view key) override { return suite_.remove(key); }
    bool transaction(const std::function<void(Transaction&)>& body) override { return suite_.transaction(body); }
    std::vector<std::pair<std::string, platform::store::Value>> dictionaryRepresentation() override {
        return suite_.dictionaryRepresentation();
    }

private:
    platform::store::UserDefaults& suite_;
    const platform::foundation::Clock& clock_;
};

// A store folder with a playing snapshot of five presets, a week of practice and a run going on.
struct Stage {
    std::filesystem::path dir;
    std::unique_ptr<platform::store::SQLiteUserDefaults> suite;
    std::unique_ptr<host::SessionClock> clock = host::SessionClock::makeVirtual(start);
    std::unique_ptr<PlayingAllDay> playing;
    platform::notify::RecordingNotifyCenter notifyCenter;
    platform::widgetkit::RecordingWidgetCenter widgetCenter;
    platform::intents::MainActor mainActor;
    platform::foundation::FixedCalendarSource calendars{
        *platform::foundation::Calendar::make("Europe/Berlin", "de_DE")};
    std::unique_ptr<Services> services;

    Stage() {
        std::random_device random;
        dir = std::filesystem::temp_directory_path() / ("metronome-bench-" + std::to_string(random()));
        std::filesystem::create_directories(dir);
        suite = std::make_unique<platform::store::SQLiteUserDefaults>(dir / "group.com.brisklet.metronome.sqlite");
        auto snapshot = MetronomeWidgetSnapshot::sample(*clock);
        snapshot.isPlaying = true;
        for (int i = 0; i < 2; ++i) snapshot.presets.push_back(snapshot.presets[static_cast<std::size_t>(i)]);
        snapshot.updatedAt = start;
        bench::planted(MetronomeWidgetStore(*suite).writeSnapshot(snapshot));
        bench::planted(suite->set(StoreKeys::practiceLiveStartedAt, start.timeIntervalSince1970() - 1200));
        bench::planted(suite->set(
            StoreKeys::practiceStats,
            platform::foundation::dataFromString(R"({"2026-12-08":1800,"2026-12-09":2400,"2026-12-10":600})")));
        playing = std::make_unique<PlayingAllDay>(*suite, *clock);
        services =
            std::make_unique<Services>(Services{*clock, *playing, notifyCenter, widgetCenter, mainActor, calendars});
    }
    ~Stage() {
        suite.reset();
        std::filesystem::remove_all(dir);
    }
};

// Every widget in every family, a whole day: with the phone's budget (72 a day per widget), and
// with every request the policies ask for made (a budget that never holds one back).
void VirtualDay(benchmark::State& state, std::size_t budget) {
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Stage stage;
        host::HostSession::Settings settings;
        settings.budget = budget;
        requests = 0;
        host::HostSession session(
            *stage.services, stage.widgetCenter, *stage.clock, settings,
            [&](const host::SessionEvent& e) { requests += std::holds_alternative<host::events::Requested>(e); });
        session.placeAll();
        state.ResumeTiming();
        session.start();
        session.runUntil(start + day);
    }
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK_CAPTURE(VirtualDay, Budget72, 72)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VirtualDay, EveryRequest, 1'000'000)->Unit(benchmark::kMillisecond);

// What a live session does when it wakes and nothing is due: read the activities the system keeps
// (one, playing), run what is due now and find the next moment to wake.
void IdleTick(benchmark::State& state) {
    Stage stage;
    platform::activitykit::ActivityStore activities(stage.dir / "activities.sqlite", true);
    if (!activities.start(platform::json::Json::object({{"sessionID", "bench"}}),
                          platform::json::Json::object({{"bpm", 120}, {"isPlaying", true}}), std::nullopt, start)) {
        state.SkipWithError("cannot start an activity");
        return;
    }
    host::HostSession session(*stage.services, stage.widgetCenter, *stage.clock, {}, nullptr);
    session.placeAll();
    session.keepActivities(activities);
    session.start();
    for (auto _ : state) {
        session.runUntil(stage.clock->now());
        benchmark::DoNotOptimize(session.nextDue());
    }
}
BENCHMARK(IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
