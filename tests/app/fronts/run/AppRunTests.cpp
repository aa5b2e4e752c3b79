// `metronome-app run`: the app in the foreground, alone in virtual time and beside a host session
// on a real session bus.

#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/Json.h"
#include "tests/PrivateBus.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using platform::json::Json;
using namespace std::chrono_literals;

namespace {

constexpr const char* appStart = "2026-12-14T09:00:00Z";
constexpr const char* groove = "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2";

class AppRunTest : public ::testing::Test {
protected:
    TempDir dir;

    // The activities the system keeps live apart from the app group: in this test's folder too.
    void SetUp() override { setenv("METRONOME_STATE_DIR", (dir / "state").c_str(), 1); }

    std::vector<std::string> app(std::vector<std::string> args) const {
        args.insert(args.begin(), {APP_BINARY, "--store", dir.path().string(), "--time-zone", "UTC"});
        return args;
    }
    void appOK(std::vector<std::string> args) {
        const auto result = runProcess(app(std::move(args)));
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    std::string dump() const { return runProcess(app({"dump"})).out; }
    // The tempo of the snapshot a dump of a store shows; 0 when it holds none.
    static std::int64_t bpmIn(const std::string& dumped) {
        for (const auto& entry : Json::parse(dumped)) {
            if (entry["key"] == "metronome.widget.snapshot") {
                return Json::parse(entry["value"].get<std::string>())["bpm"].get<std::int64_t>();
            }
        }
        return 0;
    }

    // Reads lines until one says `wanted`; absent when none does within the limit.
    static std::optional<Json> readUntil(ChildProcess& process, const std::function<bool(const Json&)>& wanted,
                                         std::vector<Json>* seen = nullptr) {
        while (auto line = process.readLine(10s)) {
            Json j = Json::parse(*line);
            if (seen) seen->push_back(j);
            if (wanted(j)) return j;
        }
        return std::nullopt;
    }
    static std::function<bool(const Json&)> did(const std::string& what) {
        return [what](const Json& j) { return j.value("did", "") == what; };
    }
    // Sends `signal` and expects a clean end: exit 0, "quit" the last thing it said.
    static void expectQuitsOn(ChildProcess& run, int signal) {
        kill(run.pid(), signal);
        std::optional<std::string> last;
        while (auto line = run.readLine(10s)) last = line;
        EXPECT_EQ(run.wait(10s), 0);
        ASSERT_TRUE(last);
        EXPECT_NE(last->find(R"("did":"quit")"), std::string::npos) << *last;
    }
};

TEST_F(AppRunTest, APracticeSessionInVirtualTime) {
    appOK({"publish", "--sample-presets"});
    // A preset the widget asked the app to play, before the app came to the foreground.
    ASSERT_EQ(runProcess({WIDGETS_BINARY, "--store", dir.path().string(), "intent", "PlayPresetMetronomeWidgetIntent",
                          "--presetID", groove, "--subplace", "widget_homescreen_preset_play_large"})
                  .exitCode,
              0);
    ChildProcess run(app({"--now", appStart, "run", "--virtual"}));
    for (const auto* command :
         {R"({"advance":65})", R"({"bpm":150})", R"({"open":"metronome://presets?subplace=x"})",
          R"({"open":"https://example.com"})", R"({"toggle":true})", R"({"bpm":"fast"})", R"({"quit":true})"}) {
        run.writeLine(command);
    }
    std::vector<Json> out;
    while (auto line = run.readLine(20s)) out.push_back(Json::parse(*line));
    ASSERT_EQ(run.wait(5s), 0);

    std::vector<std::string> steps;
    for (const auto& j : out) {
        if (j.contains("did"))
            steps.push_back(j["at"].get<std::string>().substr(11, 8) + " " + j["did"].get<std::string>());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "09:00:00 start", "09:00:00 pending", "09:00:00 preset", "09:00:00 activity", "09:00:00 play",
                         "09:00:30 heartbeat", "09:01:00 heartbeat", "09:01:05 tempo", "09:01:05 open", "09:01:05 open",
                         "09:01:05 toggle", "09:01:05 stop", "09:01:05 activity", "09:01:05 quit"}));
    const auto opened = [&](int n) {
        int seen = 0;
        for (const auto& j : out) {
            if (j.value("did", "") == "open" && seen++ == n) return j["screen"].get<std::string>();
        }
        return std::string();
    };
    EXPECT_EQ(opened(0), "presets");
    EXPECT_EQ(opened(1), "main") << "a link the app does not know opens its main screen";
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const Json& j) { return j.contains("error"); }), 1);

    // The run is in the statistics, the stamps are gone, the snapshot says stopped at the new tempo.
    const auto dump = runProcess(app({"dump"}));
    EXPECT_NE(dump.out.find(R"(\"2026-12-14\":65)"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("practiceLive"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find(R"(\"bpm\":150,\"isPlaying\":false)"), std::string::npos) << dump.out;
    const Json activities = Json::parse(runProcess(app({"--now", "2026-12-14T09:02:00Z", "activity", "list"})).out);
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0]["phase"], "ended");
    EXPECT_EQ(activities[0]["contentState"]["dailyTotalFrozenSeconds"], 65);
}

TEST_F(AppRunTest, OneAppPerStoreEndedByItsProcessID) {
    ChildProcess first(app({"--now", appStart, "run", "--virtual"}));
    ASSERT_TRUE(first.readLine(10s)) << "the first app started";
    const auto second = runProcess(app({"--now", appStart, "run", "--virtual"}));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("another `metronome-app run`"), std::string::npos) << second.err;
    // A polite kill ends it cleanly, as quit does; so does the quit signal.
    expectQuitsOn(first, SIGTERM);
    ChildProcess next(app({"--now", appStart, "run", "--virtual"}));
    ASSERT_TRUE(next.readLine(10s));
    expectQuitsOn(next, SIGQUIT);
}

TEST_F(AppRunTest, BadLinesAreRefusedWholeAndAHangUpStopsCleanly) {
    appOK({"publish", "--bpm", "120", "--stopped"});
    ChildProcess run(app({"--now", appStart, "run", "--virtual"}));
    ASSERT_TRUE(run.readLine(10s));
    // A line over the limit is refused whole: what follows its cut is no command.
    run.writeLine(std::string((std::size_t{1} << 20) + 5, 'x') + R"({"bpm":200})");
    const auto refused = readUntil(run, [](const Json& j) { return j.contains("error"); });
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->at("error").get<std::string>().find("longer than 1 MiB"), std::string::npos) << *refused;
    // 2^63 is out of range, never wrapped to a tempo.
    run.writeLine(R"({"bpm":9223372036854775808})");
    const auto outOfRange = readUntil(run, [](const Json& j) { return j.contains("error"); });
    ASSERT_TRUE(outOfRange);
    EXPECT_EQ(outOfRange->value("field", ""), "bpm") << *outOfRange;
    EXPECT_NE(outOfRange->at("error").get<std::string>().find("64 bits"), std::string::npos) << *outOfRange;
    run.writeLine(R"({"bpm":150})");
    run.writeLine(R"({"play":true})");
    ASSERT_TRUE(readUntil(run, did("play")));
    // A closed terminal stops it as a polite kill does: stopped, the run folded in.
    expectQuitsOn(run, SIGHUP);
    Json snapshot;
    for (const auto& entry : Json::parse(dump())) {
        if (entry["key"] == "metronome.widget.snapshot") snapshot = Json::parse(entry["value"].get<std::string>());
    }
    EXPECT_EQ(snapshot["bpm"], 150) << snapshot.dump();
    EXPECT_EQ(snapshot["isPlaying"], false) << snapshot.dump();
}

// Another writer holding the store while a heartbeat is due: the heartbeat line says it was not
// written, the store keeps the one before, and once the writer lets go the next heartbeat lands
// and the store taking writes again is said once.
TEST_F(AppRunTest, AHeartbeatWhileTheStoreIsLockedSaysItWasNotWritten) {
    appOK({"publish", "--bpm", "100", "--stopped"});
    ChildProcess run(app({"--now", appStart, "run", "--virtual", "--isolated"}));
    run.writeLine(R"({"play":true})");
    ASSERT_TRUE(readUntil(run, did("play")));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "group.com.brisklet.metronome.sqlite").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    run.writeLine(R"({"advance":30})");
    const auto locked = readUntil(run, did("heartbeat"));
    ASSERT_TRUE(locked);
    EXPECT_NE(locked->value("error", "").find("cannot write the store"), std::string::npos) << *locked;
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    const auto stamp = [&] {
        for (const auto& entry : Json::parse(dump())) {
            if (entry["key"] == "metronome.widget.practiceLiveHeartbeatAt") return entry["value"].get<double>();
        }
        return 0.0;
    };
    const double began = 1'797'238'800; // 2026-12-14T09:00:00Z
    EXPECT_EQ(stamp(), began);
    run.writeLine(R"({"advance":30})");
    std::vector<Json> seen;
    const auto landed = readUntil(run, did("heartbeat"), &seen);
    ASSERT_TRUE(landed);
    EXPECT_FALSE(landed->contains("error")) << *landed;
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](const Json& j) { return j.value("did", "") == "storeWritable"; }),
        1);
    EXPECT_EQ(stamp(), began + 60);
    run.writeLine(R"({"quit":true})");
    EXPECT_EQ(run.wait(10s), 0);
}

// The reader of the app's output goes away (`run --play | head -n 2`): the next line the app says
// cannot be written, and it stops as on SIGTERM, the run folded in and the activity ended, never
// killed mid-play.
TEST_F(AppRunTest, AnOutputWhoseReaderWentAwayStopsTheAppPolitely) {
    for (const char* next : {R"({"bpm":130})", R"({"advance":30})"}) {
        SCOPED_TRACE(next);
        std::filesystem::remove_all(dir / "state");
        std::filesystem::remove(dir / "group.com.brisklet.metronome.sqlite");
        appOK({"publish", "--bpm", "100", "--stopped"});
        ChildProcess run(app({"--now", appStart, "run", "--virtual", "--isolated", "--play"}));
        ASSERT_TRUE(readUntil(run, did("play")));
        run.writeLine(R"({"advance":10})");
        ASSERT_TRUE(readUntil(run, [](const Json& j) { return j.contains("advanced"); }));
        run.closeOutput();
        run.writeLine(next);
        EXPECT_EQ(run.wait(10s), 0);
        const std::string stored = dump();
        EXPECT_NE(stored.find(R"(\"isPlaying\":false)"), std::string::npos) << stored;
        EXPECT_EQ(stored.find("practiceLive"), std::string::npos) << stored;
        EXPECT_NE(stored.find(R"(\"2026-12-14\":)"), std::string::npos) << stored;
        const Json activities = Json::parse(runProcess(app({"--now", "2026-12-14T09:05:00Z", "activity", "list"})).out);
        ASSERT_EQ(activities.size(), 1u);
        EXPECT_EQ(activities[0]["phase"], "ended");
    }
}

// The store's file moved away and a backup put in its place while the app runs: the app writes
// to the file the path now names, and the moved file keeps all that was written to it.
TEST_F(AppRunTest, AStoreReplacedUnderTheAppIsFollowed) {
    const auto store = dir / "group.com.brisklet.metronome.sqlite";
    const auto backupFolder = dir / "backup";
    ASSERT_EQ(runProcess({APP_BINARY, "--store", backupFolder.string(), "--create", "publish", "--bpm", "70"}).exitCode,
              0);
    appOK({"publish", "--bpm", "100", "--stopped"});
    ChildProcess run(app({"--now", appStart, "run", "--virtual"}));
    ASSERT_TRUE(run.readLine(10s));
    run.writeLine(R"({"bpm":110})");
    ASSERT_TRUE(readUntil(run, did("tempo")));

    std::filesystem::rename(store, dir / "moved.sqlite");
    std::filesystem::rename(backupFolder / store.filename(), store);
    run.writeLine(R"({"bpm":130})");
    const auto tempo = readUntil(run, did("tempo"));
    ASSERT_TRUE(tempo);
    EXPECT_FALSE(tempo->contains("error")) << *tempo;
    EXPECT_EQ(bpmIn(dump()), 130);
    std::filesystem::create_directories(dir / "old");
    run.writeLine(R"({"quit":true})");
    EXPECT_EQ(run.wait(10s), 0);
    std::filesystem::rename(dir / "moved.sqlite", dir / "old" / store.filename());
    EXPECT_EQ(bpmIn(runProcess({APP_BINARY, "--store", (dir / "old").string(), "dump"}).out), 110);
}

// The store's file replaced by a backup, or removed, under a practice run: the app folds the run
// from the start it keeps into the store the path now names (the backup's day, or a new file's).
TEST_F(AppRunTest, APracticeRunIsFoldedIntoTheStoreThatReplacedItsOwn) {
    const auto store = dir / "group.com.brisklet.metronome.sqlite";
    const auto backupFolder = dir / "backup";
    struct Case {
        const char* name;
        bool backup;
        std::int64_t practised;
    };
    for (const auto& c : {Case{"a backup put in its place", true, 108}, Case{"removed", false, 8}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(backupFolder);
        std::filesystem::remove(store);
        ASSERT_EQ(
            runProcess({APP_BINARY, "--store", backupFolder.string(), "--create", "stats", "set", "2026-12-14=100"})
                .exitCode,
            0);
        appOK({"publish", "--bpm", "100", "--stopped"});
        ChildProcess run(app({"--now", appStart, "run", "--virtual", "--isolated"}));
        run.writeLine(R"({"play":true})");
        ASSERT_TRUE(readUntil(run, did("play")));
        run.writeLine(R"({"advance":8})");
        ASSERT_TRUE(readUntil(run, [](const Json& j) { return j.contains("advanced"); }));
        if (c.backup) {
            std::filesystem::rename(backupFolder / store.filename(), store);
        } else {
            std::filesystem::remove(store);
        }
        run.writeLine(R"({"stop":true})");
        const auto stopped = readUntil(run, did("stop"));
        ASSERT_TRUE(stopped);
        EXPECT_EQ((*stopped)["practisedSeconds"], 8);
        EXPECT_FALSE(stopped->contains("error")) << *stopped;
        run.writeLine(R"({"quit":true})");
        EXPECT_EQ(run.wait(10s), 0);
        const auto stats = runProcess(app({"get", "metronome.widget.practiceStats"}));
        ASSERT_EQ(stats.exitCode, 0) << stats.err;
        const Json days = Json::parse(Json::parse(stats.out)["value"].get<std::string>());
        EXPECT_EQ(days.value("2026-12-14", 0), c.practised) << days;
    }
}

// A backup put in the store's place while the app sits idle is followed within about a second:
// readers then read the backup, not the backup with the app's journal of the old file laid over it.
TEST_F(AppRunTest, ABackupRestoredUnderAnIdleAppIsReadAsItIs) {
    const auto store = dir / "group.com.brisklet.metronome.sqlite";
    const auto backupFolder = dir / "backup";
    ASSERT_EQ(runProcess({APP_BINARY, "--store", backupFolder.string(), "--create", "publish", "--bpm", "70"}).exitCode,
              0);
    appOK({"publish", "--bpm", "100", "--stopped"});
    ChildProcess run(app({"run"}));
    ASSERT_TRUE(run.readLine(10s));
    run.writeLine(R"({"bpm":105})");
    ASSERT_TRUE(readUntil(run, did("tempo")));
    std::filesystem::rename(backupFolder / store.filename(), store);
    std::int64_t read = 0;
    for (int i = 0; i < 40 && (read = bpmIn(dump())) != 70; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read, 70);
    run.writeLine(R"({"quit":true})");
    EXPECT_EQ(run.wait(10s), 0);
}

// The whole system on a session bus of its own: the app plays, the host sees the activity and the
// widgets reload; the tempo changed from the control widget reaches the app; the activity's
// button pauses it; a preset link opens that preset in the app.
TEST_F(AppRunTest, TheAppAndTheHostTogetherOnABus) {
    ChildProcess daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine(10s);
    ASSERT_TRUE(address && !address->empty()) << "no dbus-daemon";
    const std::vector<std::string> bus{"DBUS_SESSION_BUS_ADDRESS=" + *address};
    appOK({"onboarding", "done"});
    appOK({"publish", "--sample-presets"});

    ChildProcess host({WIDGETS_BINARY, "--store", dir.path().string(), "run", "--commands", "--for", "60", "--place",
                       "MetronomeControlWidget:systemMedium", "--place", "MetronomePresetsWidget:systemLarge",
                       "--place", "MetronomePracticeWidget:systemSmall"},
                      bus);
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("kind", "") == "MetronomePracticeWidget"; }));
    ChildProcess app(this->app({"run", "--for", "60"}), bus);
    ASSERT_TRUE(readUntil(app, did("start")));

    app.writeLine(R"({"play":true})");
    ASSERT_TRUE(readUntil(app, did("play")));
    const auto activity = readUntil(host, [](const Json& j) { return j.value("event", "") == "activity"; });
    ASSERT_TRUE(activity);
    EXPECT_EQ((*activity)["change"], "started");
    ASSERT_TRUE(readUntil(host, [](const Json& j) {
        return j.value("reason", "") == "reload" && j["kind"] == "MetronomePracticeWidget";
    }));

    // The control widget's + button: the host runs the intent, the app hears the new tempo.
    host.writeLine(R"({"tap":{"kind":"MetronomeControlWidget","at":[79,115]}})");
    const auto plus = readUntil(host, [](const Json& j) { return j.value("event", "") == "tap"; });
    ASSERT_TRUE(plus);
    EXPECT_EQ((*plus)["intent"], "AdjustBPMMetronomeWidgetIntent");
    const auto tempo = readUntil(app, did("tempo"));
    ASSERT_TRUE(tempo);
    EXPECT_EQ((*tempo)["bpm"], 121);
    EXPECT_EQ((*tempo)["from"], "widget");

    // The Live Activity's button runs in the app: it pauses.
    host.writeLine(R"({"tap":{"kind":"LiveActivity","at":[180,108]}})");
    const auto toggle = readUntil(host, [](const Json& j) { return j.value("event", "") == "tap"; });
    ASSERT_TRUE(toggle);
    EXPECT_EQ((*toggle)["intent"], "ToggleMetronomeLiveActivityIntent");
    EXPECT_EQ((*toggle)["handedToApp"], true);
    ASSERT_TRUE(readUntil(app, did("stop")));

    // A preset row's link opens that preset in the app.
    host.writeLine(R"({"tap":{"kind":"MetronomePresetsWidget","at":[100,210]}})");
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("event", "") == "open"; }));
    const auto opened = readUntil(app, did("open"));
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)["preset"], groove);
    // As a desktop hands it a metronome:// link.
    const auto xdg = runProcess(this->app({"open", "metronome://presets"}), bus);
    EXPECT_NE(xdg.out.find(R"("handedToApp":true)"), std::string::npos) << xdg.out << xdg.err;
    const auto presets = readUntil(app, did("open"));
    ASSERT_TRUE(presets);
    EXPECT_EQ((*presets)["screen"], "presets");

    app.writeLine(R"({"quit":true})");
    EXPECT_EQ(app.wait(10s), 0);
    const auto ended = readUntil(host, [](const Json& j) { return j.value("change", "") == "ended"; });
    EXPECT_TRUE(ended);
    host.writeLine(R"({"quit":true})");
    EXPECT_EQ(host.wait(10s), 0);
}

} // namespace

namespace {

TEST_F(AppRunTest, AKilledAppsActivityGoesStale) {
    appOK({"publish", "--sample-presets"});
    {
        ChildProcess run(app({"--now", appStart, "run", "--virtual"}));
        run.writeLine(R"({"play":true})");
        run.writeLine(R"({"advance":40})");
        ASSERT_TRUE(readUntil(run, [](const Json& j) { return j.contains("advanced"); }));
        kill(run.pid(), SIGKILL); // mid-play: no goodbye, the heartbeats just stop
        run.wait(10s);
    }
    // The last heartbeat came at 09:00:30; 45 s later the system shows the activity as stale.
    ChildProcess host({WIDGETS_BINARY, "--store", dir.path().string(), "--now", "2026-12-14T09:00:40Z", "run",
                       "--virtual", "--commands", "--place", "MetronomeControlWidget:systemSmall"});
    host.writeLine(R"({"advance":60})");
    host.writeLine(R"({"quit":true})");
    std::vector<std::string> changes;
    while (auto line = host.readLine(10s)) {
        const Json j = Json::parse(*line);
        if (j.value("event", "") == "activity")
            changes.push_back(j["at"].get<std::string>() + " " + j["change"].get<std::string>());
    }
    EXPECT_EQ(host.wait(10s), 0);
    EXPECT_EQ(changes,
              (std::vector<std::string>{"2026-12-14T09:00:40.000Z started", "2026-12-14T09:01:15.000Z stale"}));
    const auto state = runProcess(
        {WIDGETS_BINARY, "--store", dir.path().string(), "--now", "2026-12-14T09:02:00Z", "activity", "state"});
    EXPECT_NE(state.out.find(R"("displayed":{"bpm":120,"isPlaying":false)"), std::string::npos) << state.out;
}

} // namespace

namespace {

// The session bus restarts under a host session and the app: both join it again, and a change
// the app makes afterwards reaches the widgets.
TEST_F(AppRunTest, ABusThatRestartsIsJoinedAgain) {
    const std::string address = "unix:path=" + (dir / "bus").string();
    auto bus = std::make_unique<PrivateBus>("no-services", address);
    ASSERT_TRUE(bus->up()) << "no dbus-daemon";
    appOK({"onboarding", "done"});
    ChildProcess host({WIDGETS_BINARY, "--store", dir.path().string(), "run", "--for", "60", "--place",
                       "MetronomeControlWidget:systemSmall"},
                      bus->environment());
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("event", "") == "show"; }));
    ChildProcess app(this->app({"run", "--for", "60", "--no-input"}), bus->environment());
    ASSERT_TRUE(readUntil(app, did("start")));

    bus->stop();
    bus.reset();
    std::this_thread::sleep_for(200ms);
    bus = std::make_unique<PrivateBus>("no-services", address);
    ASSERT_TRUE(bus->up());
    // Once both are back (the host reloads what it may have missed), the app's tempo reaches the
    // widget through the bus.
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("reason", "") == "reload"; }));
    std::this_thread::sleep_for(2500ms);
    const auto tempo = runProcess(
        {WIDGETS_BINARY, "--store", dir.path().string(), "intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "7"},
        bus->environment());
    ASSERT_EQ(tempo.exitCode, 0) << tempo.err;
    ASSERT_TRUE(readUntil(app, did("tempo"))) << "the app heard the widget's tempo on the new bus";
    kill(host.pid(), SIGTERM);
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
    EXPECT_EQ(app.wait(10s), 0);
}

// A tempo a widget stored while the bus was down, which the app could not hear: once the app is
// back on the bus it reads it, and its next publish keeps it.
TEST_F(AppRunTest, ATempoStoredWhileTheBusWasDownIsReadOnRejoining) {
    const std::string address = "unix:path=" + (dir / "bus").string();
    auto bus = std::make_unique<PrivateBus>("no-services", address);
    ASSERT_TRUE(bus->up()) << "no dbus-daemon";
    appOK({"onboarding", "done"});
    appOK({"publish", "--bpm", "100", "--stopped"});
    ChildProcess app(this->app({"run", "--for", "60"}), bus->environment());
    ASSERT_TRUE(readUntil(app, did("start")));
    bus->stop();
    const auto tempo = runProcess(
        {WIDGETS_BINARY, "--store", dir.path().string(), "intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "5"},
        bus->environment());
    ASSERT_EQ(tempo.exitCode, 0) << tempo.err;
    ASSERT_EQ(bpmIn(dump()), 105);
    bus = std::make_unique<PrivateBus>("no-services", address);
    ASSERT_TRUE(bus->up());
    const auto heard = readUntil(app, did("tempo"));
    ASSERT_TRUE(heard) << "the app read the store on rejoining";
    EXPECT_EQ((*heard)["bpm"], 105);
    EXPECT_EQ((*heard)["from"], "widget");
    app.writeLine(R"({"play":true})");
    ASSERT_TRUE(readUntil(app, did("play")));
    EXPECT_EQ(bpmIn(dump()), 105);
    app.writeLine(R"({"quit":true})");
    EXPECT_EQ(app.wait(10s), 0);
}

// Each play control of the widgets, tapped twice with the app running: the system hands its
// intent to the app, which plays, then stops; the widget shows the app's state after its reload.
TEST_F(AppRunTest, EachPlayControlPlaysAndStopsTheRunningApp) {
    PrivateBus bus("no-services");
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    appOK({"onboarding", "done"});
    appOK({"publish", "--sample-presets", "--stopped"});
    ChildProcess host({WIDGETS_BINARY, "--store", dir.path().string(), "run", "--commands", "--for", "60", "--place",
                       "MetronomeControlWidget", "--place", "MetronomePresetsWidget:systemMedium", "--place",
                       "MetronomeLockScreenWidget"},
                      bus.environment());
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("kind", "") == "MetronomeLockScreenWidget"; }));
    ChildProcess app(this->app({"run", "--for", "60"}), bus.environment());
    ASSERT_TRUE(readUntil(app, did("start")));

    struct Control {
        const char* tap;
        const char* intent;
    };
    const Control controls[] = {
        {R"({"kind":"MetronomeControlWidget","family":"systemSmall","at":[79,110]})",
         "TogglePlaybackMetronomeWidgetIntent"},
        {R"({"kind":"MetronomeControlWidget","family":"systemMedium","at":[213,114]})",
         "TogglePlaybackMetronomeWidgetIntent"},
        {R"({"kind":"MetronomeLockScreenWidget","at":[36,36]})", "TogglePlaybackMetronomeWidgetIntent"},
        {R"({"kind":"MetronomePresetsWidget","at":[288,102]})", "TogglePresetPlaybackMetronomeWidgetIntent"},
        // The activity the first play started, paused now: its button resumes and pauses.
        {R"({"kind":"LiveActivity","at":[180,108]})", "ToggleMetronomeLiveActivityIntent"},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.tap);
        for (const char* expected : {"play", "stop"}) {
            host.writeLine(std::string(R"({"tap":)") + control.tap + "}");
            const auto tap = readUntil(host, [](const Json& j) { return j.value("event", "") == "tap"; });
            ASSERT_TRUE(tap);
            EXPECT_EQ((*tap)["intent"], control.intent);
            EXPECT_EQ((*tap)["handedToApp"], true) << tap->dump();
            ASSERT_TRUE(readUntil(app, did(expected)));
        }
    }

    // After the reload the app asked for, the control shows the app's state, no longer pending.
    host.writeLine(R"({"tap":{"kind":"MetronomeControlWidget","family":"systemSmall","at":[79,110]}})");
    ASSERT_TRUE(readUntil(app, did("play")));
    std::optional<Json> tree;
    for (int i = 0; i < 100; ++i) {
        host.writeLine(R"({"tree":{"kind":"MetronomeControlWidget","family":"systemSmall"}})");
        tree = readUntil(host, [](const Json& j) { return j.contains("tree"); });
        ASSERT_TRUE(tree);
        if ((*tree)["pending"] == false) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ((*tree)["pending"], false);
    EXPECT_NE(tree->dump().find(R"("isOn":true)"), std::string::npos);

    app.writeLine(R"({"quit":true})");
    EXPECT_EQ(app.wait(10s), 0);
    host.writeLine(R"({"quit":true})");
    EXPECT_EQ(host.wait(10s), 0);
}

// A play handed to the app while another writer holds the store: the app plays but cannot save
// it, and says so in its answer; the tap's event says that the app could not save it, never done.
TEST_F(AppRunTest, AHandOverTheAppCouldNotSaveIsSaidSo) {
    PrivateBus bus("no-services");
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    appOK({"onboarding", "done"});
    appOK({"publish", "--sample-presets", "--stopped"});
    ChildProcess host({WIDGETS_BINARY, "--store", dir.path().string(), "run", "--commands", "--for", "60", "--place",
                       "MetronomeControlWidget:systemSmall"},
                      bus.environment());
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("event", "") == "show"; }));
    ChildProcess app(this->app({"run", "--for", "60"}), bus.environment());
    ASSERT_TRUE(readUntil(app, did("start")));
    const std::string tapPlay = R"({"tap":{"kind":"MetronomeControlWidget","at":[79,110]}})";
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "the store locked" : "the store free");
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "group.com.brisklet.metronome.sqlite").c_str(), &holder), SQLITE_OK);
        // The app may be in a write of its own as the lock is taken (it takes what the widgets
        // left just after it says it started): the lock waits for that write to end.
        sqlite3_busy_timeout(holder, 10'000);
        if (locked) {
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            // A write waited for in vain first: the app's next ones fail at once, within the
            // host's patience.
            app.writeLine(R"({"bpm":121})");
            const auto tempo = readUntil(app, did("tempo"));
            ASSERT_TRUE(tempo);
            EXPECT_TRUE(tempo->contains("error")) << *tempo;
        }
        host.writeLine(tapPlay);
        const auto tap = readUntil(host, [](const Json& j) { return j.value("event", "") == "tap"; });
        ASSERT_TRUE(tap);
        EXPECT_EQ((*tap)["handedToApp"], true) << *tap;
        if (locked) {
            EXPECT_NE(tap->value("error", "").find("could not save it: cannot write the store"), std::string::npos)
                << *tap;
        } else {
            EXPECT_FALSE(tap->contains("error")) << *tap;
        }
        const auto played = readUntil(app, did(locked ? "play" : "stop"));
        ASSERT_TRUE(played);
        EXPECT_EQ(played->contains("error"), locked) << *played;
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
    }
    app.writeLine(R"({"quit":true})");
    EXPECT_EQ(app.wait(10s), 0);
    host.writeLine(R"({"quit":true})");
    EXPECT_EQ(host.wait(10s), 0);
}

// No app runs: the bus starts one for the tap, on the host's store, and it plays; where the bus
// can start none, the tap says so.
TEST_F(AppRunTest, ATapLaunchesTheAppWhenNoneRuns) {
    appOK({"onboarding", "done"});
    appOK({"publish", "--sample-presets", "--stopped"});
    const std::string tapControl = R"({"tap":{"kind":"MetronomeControlWidget","family":"systemSmall","at":[79,110]}})";
    {
        PrivateBus bus("no-services");
        ASSERT_TRUE(bus.up());
        const auto tap = runProcess({WIDGETS_BINARY, "--store", dir.path().string(), "tap", "MetronomeControlWidget",
                                     "--family", "systemSmall", "--at", "79,110"},
                                    bus.environment());
        ASSERT_EQ(tap.exitCode, 0) << tap.err;
        const Json answer = Json::parse(tap.out);
        EXPECT_EQ(answer["handedToApp"], false);
        EXPECT_NE(answer["error"].get<std::string>().find("no service"), std::string::npos) << tap.out;
    }
    PrivateBus bus("with-app");
    ASSERT_TRUE(bus.up());
    // The host keeps the activities where the bus's environment (which the started app gets) does
    // not say: the app keeps its Live Activity where the host does, as the request names it.
    auto hostEnvironment = bus.environment();
    hostEnvironment.push_back("METRONOME_STATE_DIR=" + (dir / "host-state").string());
    ChildProcess host({WIDGETS_BINARY, "--store", dir.path().string(), "run", "--commands", "--for", "60", "--place",
                       "MetronomeControlWidget:systemSmall"},
                      hostEnvironment);
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("event", "") == "show"; }));
    host.writeLine(tapControl);
    const auto tap = readUntil(host, [](const Json& j) { return j.value("event", "") == "tap"; });
    ASSERT_TRUE(tap);
    EXPECT_EQ((*tap)["handedToApp"], true) << tap->dump();
    // The started app prints on the bus's output: it played, on this store.
    ASSERT_TRUE(readUntil(bus.output(), did("play")));
    const auto started = readUntil(host, [](const Json& j) { return j.value("change", "") == "started"; });
    EXPECT_TRUE(started);
    EXPECT_NE(dump().find(R"(\"isPlaying\":true)"), std::string::npos);
    host.writeLine(tapControl);
    ASSERT_TRUE(readUntil(bus.output(), did("stop")));
    host.writeLine(R"({"quit":true})");
    EXPECT_EQ(host.wait(10s), 0);
}

} // namespace

namespace {

// The app and the host both in virtual time, driven by one script on a bus of their own: the host
// hears the app's reloads at its own current moment and reads the activity afresh at every step,
// so the activity the app keeps up to date never shows stale, and the app's stop shows after the
// reload it asks for.
TEST_F(AppRunTest, AppAndHostInLockstep) {
    PrivateBus bus("no-services");
    ASSERT_TRUE(bus.up());
    appOK({"onboarding", "done"});
    appOK({"publish", "--sample-presets", "--stopped"});
    ChildProcess app(this->app({"--now", appStart, "run", "--virtual"}), bus.environment());
    ASSERT_TRUE(readUntil(app, did("start")));
    ChildProcess host({WIDGETS_BINARY, "--store", dir.path().string(), "--now", appStart, "run", "--virtual",
                       "--commands", "--place", "MetronomeControlWidget:systemSmall"},
                      bus.environment());
    ASSERT_TRUE(readUntil(host, [](const Json& j) { return j.value("event", "") == "show"; }));
    std::vector<Json> events;
    // A host command's answer; the events before it are kept.
    const auto ask = [&](const std::string& command) {
        host.writeLine(command);
        return readUntil(
                   host, [](const Json& j) { return !j.contains("event"); }, &events)
            .value_or(Json());
    };
    const auto heardReload = [&] {
        return std::any_of(events.begin(), events.end(),
                           [](const Json& j) { return j.value("reason", "") == "reload"; });
    };
    // Signals travel while the script goes on: the host is moved on by a second until it has heard.
    const auto untilReloaded = [&] {
        events.clear();
        for (int i = 0; i < 50 && !heardReload(); ++i) {
            std::this_thread::sleep_for(20ms);
            ask(R"({"advance":1})");
        }
        return heardReload();
    };
    const auto shownPlaying = [&] {
        const Json tree = ask(R"({"tree":{"kind":"MetronomeControlWidget"}})");
        return tree.dump().find(R"("isOn":true)") != std::string::npos;
    };

    app.writeLine(R"({"play":true})");
    ASSERT_TRUE(readUntil(app, did("play")));
    ASSERT_TRUE(untilReloaded());
    EXPECT_TRUE(shownPlaying());
    std::vector<Json> all = events;
    // Five minutes, the app first at each step, as a script drives them.
    for (int step = 0; step < 10; ++step) {
        app.writeLine(R"({"advance":30})");
        ASSERT_TRUE(readUntil(app, [](const Json& j) { return j.contains("advanced"); }));
        events.clear();
        ask(R"({"advance":30})");
        all.insert(all.end(), events.begin(), events.end());
    }
    for (const auto& e : all) EXPECT_NE(e.value("change", ""), "stale") << e.dump();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Json& j) { return j.value("change", "") == "updated"; }));
    EXPECT_TRUE(shownPlaying()) << "the heartbeats keep the control live";

    app.writeLine(R"({"stop":true})");
    ASSERT_TRUE(readUntil(app, did("stop")));
    ASSERT_TRUE(untilReloaded());
    EXPECT_FALSE(shownPlaying());
    ask(R"({"quit":true})");
    app.writeLine(R"({"quit":true})");
    EXPECT_EQ(app.wait(10s), 0);
    EXPECT_EQ(host.wait(10s), 0);
}

// The same input to a virtual app on a fresh store gives the same bytes: its clock is virtual and
// its identifiers come from a seed.
TEST_F(AppRunTest, AVirtualAppIsReproducible) {
    const auto session = [&](const std::string& name) {
        const auto folder = dir / name;
        setenv("METRONOME_STATE_DIR", (folder / "state").c_str(), 1);
        const std::vector<std::string> base{APP_BINARY, "--store", folder.string(), "--create", "--time-zone", "UTC"};
        auto args = base;
        args.insert(args.end(), {"--now", appStart, "run", "--virtual", "--isolated"});
        ChildProcess run(args);
        for (const char* command : {R"({"play":true})", R"({"advance":95})", R"({"bpm":90})", R"({"stop":true})",
                                    R"({"play":true})", R"({"quit":true})"}) {
            run.writeLine(command);
        }
        std::string out;
        while (auto line = run.readLine(20s)) out += *line + "\n";
        EXPECT_EQ(run.wait(5s), 0);
        return out;
    };
    const std::string first = session("one");
    EXPECT_NE(first.find(R"("change":"started")"), std::string::npos) << first;
    EXPECT_EQ(session("two"), first);
}

} // namespace
