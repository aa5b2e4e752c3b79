// The app's session driven directly, as `metronome-app run` drives it: what it publishes, the run
// and heartbeats it keeps while playing, the Live Activity it drives, and requests it refuses.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"
#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "app/core/AppSession.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/Json.h"
#include "tests/MetronomeWidgets/StoreFixture.h"

using platform::foundation::Date;
using platform::json::Json;

namespace {

// The suite as a disk that fills and empties again: while `full`, no write lands. It still reads, so
// a transaction runs and reads as it would, and what it writes is lost at the commit.
class FillingSuite final : public platform::store::UserDefaults {
public:
    explicit FillingSuite(platform::store::UserDefaults& suite) : suite_(suite) {}
    bool full = false;

    std::optional<platform::store::Value> object(std::string_view key) override { return suite_.object(key); }
    bool set(std::string_view key, const platform::store::Value& value) override {
        return !full && suite_.set(key, value);
    }
    bool remove(std::string_view key) override { return !full && suite_.remove(key); }
    bool transaction(const std::function<void(Transaction&)>& body) override {
        if (!full) return suite_.transaction(body);
        struct ReadsOnly final : Transaction {
            Transaction& inner;
            explicit ReadsOnly(Transaction& t) : inner(t) {}
            std::optional<platform::store::Value> object(std::string_view key) override { return inner.object(key); }
            void set(std::string_view, const platform::store::Value&) override {}
            void remove(std::string_view) override {}
        };
        static_cast<void>(suite_.transaction([&](Transaction& t) {
            ReadsOnly reads(t);
            body(reads);
        }));
        return false;
    }
    std::vector<std::pair<std::string, platform::store::Value>> dictionaryRepresentation() override {
        return suite_.dictionaryRepresentation();
    }

private:
    platform::store::UserDefaults& suite_;
};

class AppSessionTest : public StoreFixture {
protected:
    platform::activitykit::ActivityStore activities{dir / "activities.sqlite", true};
    std::vector<Json> reports;
    std::vector<std::string> reloads;
    std::vector<std::string> warnings;
    app::AppSession session{suite,
                            activities,
                            clock,
                            calendars,
                            {},
                            {[this](const Json& line) { reports.push_back(line); },
                             [this](std::string_view kind) { reloads.emplace_back(kind); },
                             {},
                             [this](const std::string& message) { warnings.push_back(message); },
                             {}}};

    metronome::MetronomeWidgetSnapshot stored() const { return store.readSnapshot().value(); }
    bool reloaded(std::string_view kind) const {
        return std::find(reloads.begin(), reloads.end(), kind) != reloads.end();
    }
};

} // namespace

TEST_F(AppSessionTest, ATempoIsKeptInTheMetronomesRangeAndPublished) {
    session.start();
    reloads.clear();
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
        {10, metronome::minimumTempo},
        {120, 120},
        {1000, metronome::maximumTempo},
        {std::numeric_limits<std::int64_t>::min(), metronome::minimumTempo},
    };
    for (const auto& [asked, kept] : cases) {
        session.setTempo(asked);
        EXPECT_EQ(stored().bpm, kept) << asked;
        EXPECT_EQ(reports.back()["did"], "tempo");
    }
    // Every widget the bundle lists shows the tempo, but for the practice widget.
    for (const auto& surface : metronome::MetronomeWidgetsBundle::surfaces()) {
        const auto* widget = std::get_if<metronome::HostedWidget>(&surface);
        if (widget == nullptr) continue;
        const auto& kind = widget->configuration.kind;
        EXPECT_EQ(reloaded(kind), kind != metronome::MetronomeWidgetKind::practice) << kind;
    }
}

TEST_F(AppSessionTest, PlayingKeepsARunWithHeartbeatsAndAnActivityUntilItStops) {
    session.start();
    const Date started = now();
    session.play();
    EXPECT_TRUE(stored().isPlaying);
    ASSERT_EQ(session.nextDue(), std::optional(started + 30));
    const auto activity = activities.current(now());
    ASSERT_TRUE(activity);
    EXPECT_EQ(platform::json::parse(activity->contentState)["isPlaying"], true);

    clock.set(started + 95);
    session.runUntil(now());
    // Each heartbeat at its own moment, not at the moment the loop woke.
    EXPECT_EQ(store.readTimeStamp(metronome::StoreKeys::practiceLiveHeartbeatAt), std::optional(started + 90));
    EXPECT_EQ(session.nextDue(), std::optional(started + 120));

    session.stop();
    EXPECT_FALSE(stored().isPlaying);
    EXPECT_FALSE(session.nextDue());
    const auto stats = store.readPracticeStats();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats.begin()->second, 95);
    EXPECT_EQ(platform::json::parse(activities.current(now())->contentState)["isPlaying"], false);
}

TEST_F(AppSessionTest, APresetThatIsNotThereChangesNothing) {
    session.start();
    const auto before = stored();
    EXPECT_FALSE(session.preset(*metronome::UUID::parse("00000000-0000-0000-0000-000000000001"), true));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(reports.back()["problem"], "no such preset");
    ASSERT_FALSE(before.presets.empty()) << "the sample has presets";
    EXPECT_TRUE(session.preset(before.presets.front().id, true));
    EXPECT_EQ(stored().activePresetID, before.presets.front().id);
    EXPECT_TRUE(stored().isPlaying);
}

// The app's own versions of the intents the system runs in its process, each on the app's state.
TEST_F(AppSessionTest, TheIntentsHandedToTheAppPlayAndStop) {
    session.start();
    const auto presets = stored().presets;
    ASSERT_GE(presets.size(), 2u);
    const std::string first = presets[0].id.uuidString(), second = presets[1].id.uuidString();
    const auto preset = [](const std::string& id) { return Json::object({{"presetID", id}, {"subplace", "s"}}); };
    struct Case {
        const char* intent;
        Json parameters;
        bool playing;
        std::optional<std::string> active;
    };
    const std::vector<Case> cases{
        {"TogglePlaybackMetronomeWidgetIntent", Json::object(), true, std::nullopt},
        {"TogglePlaybackMetronomeWidgetIntent", Json::object(), false, std::nullopt},
        {"TogglePresetPlaybackMetronomeWidgetIntent", preset(first), true, first},
        // Another preset while one plays: that one plays on.
        {"TogglePresetPlaybackMetronomeWidgetIntent", preset(second), true, second},
        {"TogglePresetPlaybackMetronomeWidgetIntent", preset(second), false, second},
        {"ToggleMetronomeLiveActivityIntent", Json::object(), true, second},
        {"StopMetronomeWidgetIntent", Json::object(), false, second},
        {"StopMetronomeWidgetIntent", Json::object(), false, second},
        // A preset the app does not have: ignored, with a warning; the state stays as it is.
        {"TogglePresetPlaybackMetronomeWidgetIntent", preset("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB"), false, second},
        {"TogglePresetPlaybackMetronomeWidgetIntent", preset("not an id"), false, second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.intent) + " " + c.parameters.dump());
        reloads.clear();
        EXPECT_TRUE(session.performIntent(c.intent, c.parameters));
        EXPECT_EQ(stored().isPlaying, c.playing);
        EXPECT_EQ(stored().activePresetID ? std::optional(stored().activePresetID->uuidString()) : std::nullopt,
                  c.active);
        EXPECT_EQ(platform::json::parse(activities.current(now())->contentState)["isPlaying"], c.playing);
    }
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_FALSE(session.performIntent("AdjustBPMMetronomeWidgetIntent", Json::object())) << "the extension's own";
}

TEST_F(AppSessionTest, AWallClockThatStepsIsNoticedAndThePracticeRunCountsOnlyTheTimeTheAppRan) {
    // The wall clock steps a day forward (the machine slept, or the time was set anew) or a day
    // back, while the monotonic clock the test moves by hand goes on by a second.
    for (const double wallStep : {86400.0, -86400.0}) {
        SCOPED_TRACE(wallStep);
        reports.clear();
        double steady = 1000;
        app::AppSession::Settings settings;
        settings.steadySeconds = [&steady] { return steady; };
        app::AppSession stepped{suite,    activities,
                                clock,    calendars,
                                settings, {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
        stepped.start();
        const Date started = now();
        stepped.play();
        // Ten minutes of playing, in both clocks, with their heartbeats.
        clock.set(started + 600);
        steady += 600;
        stepped.runUntil(now());
        // One heartbeat at the step (not 2,880 forward, nor none for a day back), and the step
        // said once.
        const auto heartbeats = [this] {
            return std::count_if(reports.begin(), reports.end(), [](const Json& r) { return r["did"] == "heartbeat"; });
        };
        const auto heartbeatsBefore = heartbeats();
        clock.set(started + 600 + wallStep);
        steady += 1;
        stepped.runUntil(now());
        EXPECT_EQ(heartbeats() - heartbeatsBefore, 1);
        EXPECT_EQ(store.readTimeStamp(metronome::StoreKeys::practiceLiveHeartbeatAt), std::optional(now()));
        const auto step =
            std::find_if(reports.begin(), reports.end(), [](const Json& r) { return r["did"] == "clockStepped"; });
        ASSERT_NE(step, reports.end());
        EXPECT_EQ((*step)["seconds"], wallStep - 1);
        // The heartbeats go on from the step's.
        clock.set(now() + 30);
        steady += 30;
        stepped.runUntil(now());
        EXPECT_EQ(heartbeats() - heartbeatsBefore, 2);
        // Stopped a minute later: the run counts the 661 seconds the app ran, not a day.
        clock.set(now() + 30);
        steady += 30;
        stepped.stop();
        EXPECT_EQ(reports.back()["did"], "stop");
        EXPECT_EQ(reports.back()["practisedSeconds"], 661);
        EXPECT_TRUE(stepped.quit());
    }
}

// The system ends an activity eight hours after it started: an app still playing then says that
// its activity is gone, and starts a new one with its next start.
TEST_F(AppSessionTest, AnActivityTheSystemEndedIsSaidGone) {
    app::AppSession playing{suite, activities,
                            clock, calendars,
                            {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    playing.start();
    const Date started = now();
    playing.play();
    clock.set(started + 8 * 3600 + 60);
    playing.runUntil(now());
    const auto gone = std::find_if(reports.begin(), reports.end(), [](const Json& r) {
        return r["did"] == "activity" && r.value("change", "") == "gone";
    });
    ASSERT_NE(gone, reports.end());
    EXPECT_EQ((*gone)["problem"], "the system ended it");
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const Json& r) { return r["did"] == "activity" && r.value("change", "") == "gone"; }),
              1);
    playing.stop();
    playing.play();
    EXPECT_EQ(reports.back()["did"], "play");
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const Json& r) { return r["did"] == "activity" && r.value("change", "") == "started"; }),
              2);
    EXPECT_TRUE(playing.quit());
}

// A run kept because the store did not take it goes in with the next write that lands, whatever
// that write is (here a tempo change), not only at a heartbeat or at quit.
TEST_F(AppSessionTest, AKeptPracticeRunIsWrittenWithTheNextWriteThatLands) {
    FillingSuite disk(suite);
    app::AppSession onDisk{disk,  activities,
                           clock, calendars,
                           {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    onDisk.start();
    const Date started = now();
    onDisk.play();
    disk.full = true;
    clock.set(started + 20);
    onDisk.stop();
    EXPECT_TRUE(reports.back().contains("error")) << reports.back();
    EXPECT_TRUE(store.readPracticeStats().empty());
    disk.full = false;
    onDisk.setTempo(140);
    const auto stats = store.readPracticeStats();
    EXPECT_EQ(stats.at(metronome::PracticeWeekSummary::dayKey(started, calendars.current())), 20);
    EXPECT_TRUE(
        std::any_of(reports.begin(), reports.end(), [](const Json& r) { return r["did"] == "practiceWritten"; }));
    EXPECT_TRUE(onDisk.quit());
}

TEST_F(AppSessionTest, APracticeRunTheStoreDoesNotTakeIsSaidKeptAndWrittenLater) {
    FillingSuite disk(suite);
    app::AppSession onDisk{disk,  activities,
                           clock, calendars,
                           {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    onDisk.start();
    const Date started = now();
    const auto practised = [&] {
        const auto stats = store.readPracticeStats();
        const auto day = stats.find(metronome::PracticeWeekSummary::dayKey(started, calendars.current()));
        return day == stats.end() ? std::int64_t{0} : day->second;
    };
    // Played while the disk is full: said, not claimed as done.
    disk.full = true;
    onDisk.play();
    EXPECT_EQ(reports.back()["did"], "play");
    EXPECT_TRUE(reports.back().contains("error")) << reports.back();
    EXPECT_FALSE(store.readTimeStamp(metronome::StoreKeys::practiceLiveStartedAt));
    onDisk.setTempo(150);
    EXPECT_EQ(reports.back()["did"], "tempo");
    EXPECT_TRUE(reports.back().contains("error")) << reports.back();
    EXPECT_NE(store.readSnapshot()->bpm, 150);
    // Space again: the next heartbeat writes the run's start and the snapshot.
    disk.full = false;
    clock.set(started + 30);
    onDisk.runUntil(now());
    EXPECT_EQ(store.readTimeStamp(metronome::StoreKeys::practiceLiveStartedAt), std::optional(started));
    EXPECT_EQ(store.readSnapshot()->bpm, 150);
    EXPECT_TRUE(store.readSnapshot()->isPlaying);
    // Full at the stop: the 60 seconds are said as not written, and kept.
    disk.full = true;
    clock.set(started + 60);
    onDisk.stop();
    EXPECT_EQ(reports.back()["did"], "stop");
    EXPECT_EQ(reports.back()["practisedSeconds"], 60);
    EXPECT_TRUE(reports.back().contains("error")) << reports.back();
    EXPECT_EQ(practised(), 0);
    // Still full at quit: a failure, and said.
    EXPECT_FALSE(onDisk.quit());
    // Space again before the next quit: nothing practised is lost.
    disk.full = false;
    EXPECT_TRUE(onDisk.quit());
    EXPECT_EQ(practised(), 60);
    EXPECT_FALSE(store.readTimeStamp(metronome::StoreKeys::practiceLiveStartedAt));
    EXPECT_FALSE(store.readSnapshot()->isPlaying);
}

// A heartbeat the store does not take is said as not written, never as done, and is kept: the
// next write that lands (a heartbeat, or any other) writes it, at the moment it was due.
TEST_F(AppSessionTest, AHeartbeatTheStoreDoesNotTakeIsSaidAndWrittenLater) {
    const auto heartbeatAt = [this] { return store.readTimeStamp(metronome::StoreKeys::practiceLiveHeartbeatAt); };
    for (const bool byTempo : {false, true}) {
        SCOPED_TRACE(byTempo ? "written with a tempo change" : "written with the next heartbeat");
        FillingSuite disk(suite);
        app::AppSession onDisk{disk,  activities,
                               clock, calendars,
                               {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
        onDisk.start();
        const Date started = now();
        onDisk.play();
        disk.full = true;
        clock.set(started + 30);
        onDisk.runUntil(now());
        EXPECT_EQ(reports.back()["did"], "heartbeat");
        EXPECT_NE(reports.back().value("error", "").find("cannot write the store"), std::string::npos)
            << reports.back();
        EXPECT_EQ(heartbeatAt(), std::optional(started));
        disk.full = false;
        if (byTempo) {
            clock.set(started + 40);
            onDisk.setTempo(133);
            EXPECT_EQ(heartbeatAt(), std::optional(started + 30));
        } else {
            clock.set(started + 60);
            onDisk.runUntil(now());
            EXPECT_EQ(reports.back()["did"], "heartbeat");
            EXPECT_FALSE(reports.back().contains("error")) << reports.back();
            EXPECT_EQ(heartbeatAt(), std::optional(started + 60));
        }
        EXPECT_EQ(store.readTimeStamp(metronome::StoreKeys::practiceLiveStartedAt), std::optional(started));
        EXPECT_TRUE(onDisk.quit());
        clock.set(now() + 3600);
    }
}

// Two runs in a row the store did not take are both kept, and both folded in once it does.
TEST_F(AppSessionTest, EveryRunTheStoreDidNotTakeIsKept) {
    FillingSuite disk(suite);
    app::AppSession onDisk{disk,  activities,
                           clock, calendars,
                           {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    onDisk.start();
    const Date started = now();
    disk.full = true;
    for (const double length : {20.0, 25.0}) {
        onDisk.play();
        clock.set(now() + length);
        onDisk.stop();
        EXPECT_TRUE(reports.back().contains("error")) << reports.back();
        clock.set(now() + 5);
    }
    disk.full = false;
    EXPECT_TRUE(onDisk.quit());
    EXPECT_EQ(store.readPracticeStats().at(metronome::PracticeWeekSummary::dayKey(started, calendars.current())), 45);
}

// A pending action the store does not let go is carried out all the same and said to stay; found
// again it is not carried out again (a metronome stopped meanwhile would play again at every take),
// and one recorded after it is.
TEST_F(AppSessionTest, APendingActionTheStoreKeepsIsCarriedOutOnceAndSaidToStay) {
    using metronome::MetronomeWidgetPendingAction;
    session.start();
    const auto pending = [&] {
        const auto it = std::find_if(reports.rbegin(), reports.rend(),
                                     [](const Json& j) { return j.value("did", "") == "pending"; });
        return it == reports.rend() ? Json() : *it;
    };
    const auto stays = [&] { return suite.object(metronome::StoreKeys::pendingAction).has_value(); };
    ASSERT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::practice(), "s"));
    suite.refuseWrites(true);
    session.takePendingAction();
    EXPECT_EQ(pending()["action"], Json(MetronomeWidgetPendingAction::practice()));
    EXPECT_EQ(pending().value("error", "").find("cannot write the store"), 0u) << pending();
    EXPECT_TRUE(session.snapshot().isPlaying);
    EXPECT_TRUE(stays());
    session.stop();
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        suite.refuseWrites(refused);
        reports.clear();
        session.takePendingAction();
        EXPECT_TRUE(pending().is_null()) << pending();
        EXPECT_FALSE(session.snapshot().isPlaying) << "carried out once";
        EXPECT_EQ(stays(), refused);
    }
    ASSERT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::openPresets(), "s"));
    session.takePendingAction();
    EXPECT_EQ(pending()["action"], Json::parse(R"({"openPresets":{}})"));
    EXPECT_EQ(reports.back().value("screen", ""), "presets");
    EXPECT_FALSE(pending().contains("error")) << pending();
    EXPECT_FALSE(stays());
}

// An intent the system hands the app says what the app could not write while performing it.
TEST_F(AppSessionTest, AnIntentSaysWhatTheAppCouldNotWrite) {
    FillingSuite disk(suite);
    app::AppSession onDisk{disk,  activities,
                           clock, calendars,
                           {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    onDisk.start();
    for (const bool full : {true, false, true, false}) {
        SCOPED_TRACE(full ? "full" : "room");
        disk.full = full;
        const auto performed = onDisk.performIntent("TogglePlaybackMetronomeWidgetIntent", Json::object());
        ASSERT_TRUE(performed);
        if (full) {
            ASSERT_TRUE(performed->unsaved);
            EXPECT_NE(performed->unsaved->find("cannot write the store"), std::string::npos) << *performed->unsaved;
        } else {
            EXPECT_FALSE(performed->unsaved) << *performed->unsaved;
        }
    }
    EXPECT_FALSE(onDisk.performIntent("AdjustBPMMetronomeWidgetIntent", Json::object()));
    EXPECT_TRUE(onDisk.quit());
}

// A tempo stored by a widget is taken unless the app holds a newer state of its own that the
// store did not take yet.
TEST_F(AppSessionTest, AStoredTempoOlderThanTheAppsUnwrittenOneIsNotTaken) {
    FillingSuite disk(suite);
    app::AppSession onDisk{disk,  activities,
                           clock, calendars,
                           {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    onDisk.start();
    clock.set(now() + 60);
    disk.full = true;
    onDisk.setTempo(130);
    const auto widgetStores = [&](std::int64_t bpm, double secondsFromNow) {
        auto snapshot = stored();
        snapshot.bpm = bpm;
        snapshot.updatedAt = now() + secondsFromNow;
        ASSERT_TRUE(store.writeSnapshot(snapshot));
        onDisk.tempoChanged();
    };
    widgetStores(125, -10);
    EXPECT_EQ(onDisk.snapshot().bpm, 130);
    widgetStores(140, 10);
    EXPECT_EQ(onDisk.snapshot().bpm, 140);
    disk.full = false;
    EXPECT_TRUE(onDisk.quit());
}

// A run the app left when it was killed is folded in at start; when the store does not take it
// then, it is kept and folded in first at the next write that lands, never written over by the
// next run's start.
TEST_F(AppSessionTest, ALeftoverRunTheStoreDoesNotTakeAtStartIsKept) {
    // An hour into the day, so that both runs fall on it.
    clock.set(now() + 3600);
    const Date started = now();
    plant(metronome::StoreKeys::practiceLiveStartedAt,
          platform::store::Value((started + -100).timeIntervalSince1970()));
    plant(metronome::StoreKeys::practiceLiveHeartbeatAt,
          platform::store::Value((started + -40).timeIntervalSince1970()));
    FillingSuite disk(suite);
    app::AppSession onDisk{disk,  activities,
                           clock, calendars,
                           {},    {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    disk.full = true;
    onDisk.start();
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const Json& r) {
        return r["did"] == "stop" && r.value("error", "").find("kept") != std::string::npos;
    })) << "said as kept, not as folded";
    disk.full = false;
    onDisk.play();
    clock.set(started + 20);
    onDisk.stop();
    // The 60 seconds it ran to its last heartbeat, and the 20 of the new run.
    EXPECT_EQ(store.readPracticeStats().at(metronome::PracticeWeekSummary::dayKey(started, calendars.current())), 80);
    EXPECT_TRUE(onDisk.quit());
}

// A clock step moves the practice run's start; when the store does not take the moved start, its
// line says so.
TEST_F(AppSessionTest, AClockStepTheStoreDoesNotTakeIsSaid) {
    FillingSuite disk(suite);
    double steady = 1000;
    app::AppSession::Settings settings;
    settings.steadySeconds = [&steady] { return steady; };
    app::AppSession onDisk{disk,     activities,
                           clock,    calendars,
                           settings, {[this](const Json& line) { reports.push_back(line); }, {}, {}, {}, {}}};
    onDisk.start();
    onDisk.play();
    disk.full = true;
    clock.set(now() + 3600);
    steady += 1;
    onDisk.runUntil(now());
    const auto step =
        std::find_if(reports.begin(), reports.end(), [](const Json& r) { return r["did"] == "clockStepped"; });
    ASSERT_NE(step, reports.end());
    EXPECT_NE(step->value("error", "").find("cannot write the store"), std::string::npos) << *step;
    disk.full = false;
    EXPECT_TRUE(onDisk.quit());
}
