// The two command lines when things go wrong: a store that cannot be read or written, another
// process holding it locked, output that cannot be written, arguments out of shape. Each says
// what failed with the exit code to match, and nothing is lost.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "platform/foundation/Json.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using platform::json::Json;

namespace {

constexpr const char* storeFile = "group.com.brisklet.metronome.sqlite";

class FaultTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override { setenv("METRONOME_STATE_DIR", (dir / "state").c_str(), 1); }

    ProcessResult run(const char* binary, std::vector<std::string> args) {
        std::vector<std::string> full = {binary, "--store", dir.path().string()};
        full.insert(full.end(), args.begin(), args.end());
        return runProcess(full);
    }
    ProcessResult app(std::vector<std::string> args) { return run(APP_BINARY, std::move(args)); }
    ProcessResult widgets(std::vector<std::string> args) { return run(WIDGETS_BINARY, std::move(args)); }
    void appOK(std::vector<std::string> args) {
        const auto result = app(std::move(args));
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // A command with its standard output sent somewhere else (a full device, say).
    int appInto(const std::string& output, const std::vector<std::string>& args) {
        std::string command = std::string("exec '") + APP_BINARY + "' --store '" + dir.path().string() + "'";
        for (const auto& a : args) command += " '" + a + "'";
        command += " >" + output + " 2>/dev/null";
        return runProcess({"/bin/sh", "-c", command}).exitCode;
    }
    std::string dump() { return app({"dump"}).out; }
    void writeFile(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
};

void expectFailure(const ProcessResult& result, int code, const std::string& saying) {
    EXPECT_EQ(result.exitCode, code) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(saying), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

} // namespace

// A store that cannot be read, a file that is not a database or a folder where the file should
// be: the commands that show or change what is stored say so and fail; the widgets read it as
// holding nothing, as on the phone, so the host's commands show that fallback and say once why.
TEST_F(FaultTest, AnUnreadableStoreIsShownAsTheWidgetsReadIt) {
    const std::string moment = "2026-03-02T10:00:00Z";
    const auto emptyStore = dir / "empty";
    std::filesystem::create_directories(emptyStore);
    const auto timelineOf = [&](const std::filesystem::path& store) {
        return runProcess(
            {WIDGETS_BINARY, "--store", store.string(), "--now", moment, "timeline", "MetronomePracticeWidget"});
    };
    const auto fallback = timelineOf(emptyStore);
    ASSERT_EQ(fallback.exitCode, 0) << fallback.err;
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "not a database");
        std::filesystem::remove_all(dir / storeFile);
        if (folder) {
            std::filesystem::create_directories(dir / storeFile / "inside");
        } else {
            writeFile(dir / storeFile, std::string(4096, 'x'));
        }
        expectFailure(app({"dump"}), 1, "cannot read the store");
        expectFailure(app({"get", "metronome.widget.snapshot"}), 1, "cannot read the store");
        expectFailure(app({"pending", "--keep"}), 1, "cannot read the store");
        expectFailure(app({"publish", "--bpm", "90"}), 1, "cannot write the store");

        const auto shown = timelineOf(dir.path());
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.out, fallback.out);
        const std::vector<std::vector<std::string>> widgetCommands = {
            {"timeline", "MetronomeControlWidget"},
            {"render", "MetronomeControlWidget", "--family", "systemSmall", "--tree"},
            {"accessibility", "MetronomePresetsWidget"},
            {"check", "--kind", "MetronomeLockScreenWidget", "--device", "iphone-15-pro", "--locales", "en",
             "--dynamic-type", "large", "--mode", "fullColor", "--appearance", "light"},
            {"gallery", "--out", (dir / "gallery").string(), "--locale", "en", "--dynamic-type", "large", "--mode",
             "fullColor", "--scale", "1"},
            {"run", "--virtual", "--isolated", "--for", "60", "--place", "MetronomeControlWidget"},
        };
        for (const auto& args : widgetCommands) {
            SCOPED_TRACE(args.front());
            const auto result = widgets(args);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            // (check prints only what it finds)
            if (args.front() != "check") {
                EXPECT_FALSE(result.out.empty());
            }
            std::size_t said = 0;
            for (auto at = result.err.find("cannot read the store"); at != std::string::npos;
                 at = result.err.find("cannot read the store", at + 1)) {
                ++said;
            }
            EXPECT_EQ(said, 1u) << result.err;
            EXPECT_NE(result.err.find("warning:"), std::string::npos) << result.err;
        }
    }
    // And the file is left as it was.
    std::filesystem::remove_all(dir / storeFile);
    writeFile(dir / storeFile, std::string(4096, 'x'));
    EXPECT_EQ(widgets({"timeline", "MetronomeControlWidget"}).exitCode, 0);
    std::ifstream in(dir / storeFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'x'));
}

// A store damaged where a value lies, past the first rows (cut to half its size, or overwritten in
// the middle, while no process has it open or while the app runs on it): what is stored cannot
// be shown whole, so dump and get say so and fail, as for a file that is not a database.
TEST_F(FaultTest, ADamagedStoreIsNotShownAsEmpty) {
    struct Case {
        const char* name;
        bool cut;
        bool live;
    };
    const auto store = dir / storeFile;
    for (const auto& c :
         {Case{"cut to half its size", true, false}, Case{"cut to half its size while the app runs", true, true},
          Case{"overwritten in the middle", false, false},
          Case{"overwritten in the middle while the app runs", false, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(store);
        appOK({"publish", "--bpm", "97", "--sample-presets"});
        // A value of many pages, under the key sorted last: the middle of the file is its.
        writeFile(dir / "big.txt", std::string(200'000, 'b'));
        appOK({"set", "zz.big", "--data-file", (dir / "big.txt").string()});
        std::optional<ChildProcess> running;
        if (c.live) {
            // It has written since the value went in: its journal holds the file's first page.
            running.emplace(std::vector<std::string>{APP_BINARY, "--store", dir.path().string(), "run", "--isolated"});
            ASSERT_TRUE(running->readLine(std::chrono::seconds(10)));
        }
        const auto size = std::filesystem::file_size(store);
        if (c.cut) {
            std::filesystem::resize_file(store, size / 2);
        } else {
            std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
            const std::string garbage(8192, '\xff');
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        }
        expectFailure(app({"dump"}), 1, "cannot read the store");
        expectFailure(app({"get", "zz.big"}), 1, "cannot read the store");
        if (running) {
            kill(running->pid(), SIGTERM);
            running->wait(std::chrono::seconds(10));
        }
    }
}

TEST_F(FaultTest, AnIntentWhoseWriteDoesNotLandFails) {
    // The store's file is a folder: nothing can be written there.
    std::filesystem::create_directories(dir / storeFile);
    expectFailure(widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "1"}), 1, "cannot write the store");
}

// A disk that fills up: the write that fails is reported, and what was stored before is still
// shown (a failed write leaves an empty WAL and a WAL index that cannot grow). The small disk is
// a tmpfs in a mount namespace of the test's own, where the machine allows one.
TEST_F(FaultTest, AFullDiskHidesNothingStored) {
    const std::string script = R"(d="$1"; app="$2"; widgets="$3"
mount -t tmpfs -o size=256k tmpfs "$d" || exit 77
export METRONOME_STATE_DIR="$d/state"
mkdir "$d/s"
state='{"bpm":150,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":4,"accents":[]}'
"$app" --store "$d/s" publish --bpm 150 --playing >/dev/null || exit 10
"$app" activity start --session kept --state "$state" >/dev/null || exit 11
dd if=/dev/zero of="$d/fill" bs=4k 2>/dev/null
"$app" --store "$d/s" publish --bpm 151 2>/dev/null && exit 12
"$app" activity start --session lost --state "$state" 2>/dev/null && exit 13
"$widgets" --store "$d/s" timeline MetronomeControlWidget || exit 14
"$app" activity list || exit 15
)";
    std::filesystem::create_directories(dir / "disk");
    const auto result = runProcess({"/usr/bin/unshare", "--map-root-user", "--mount", "/bin/sh", "-c", script, "sh",
                                    (dir / "disk").string(), APP_BINARY, WIDGETS_BINARY});
    if (result.exitCode == 77 || result.err.find("unshare:") != std::string::npos) {
        GTEST_SKIP() << "no small file system can be made here: " << result.err;
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string timelineLine, activitiesLine;
    std::getline(lines, timelineLine);
    std::getline(lines, activitiesLine);
    EXPECT_EQ(Json::parse(timelineLine)["entries"][0]["snapshot"]["bpm"], 150);
    const Json activities = Json::parse(activitiesLine);
    ASSERT_EQ(activities.size(), 1u) << activitiesLine;
    EXPECT_EQ(activities[0]["attributes"]["sessionID"], "kept");
}

TEST_F(FaultTest, AStoreLockedByAnotherProcessIsWaitedForBriefly) {
    appOK({"publish", "--bpm", "97"});
    appOK({"pending"});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / storeFile).c_str(), &db), SQLITE_OK);
    // Held exclusively, as a process in the middle of a long write does, with a write of its own
    // in the WAL (a store whose WAL holds nothing is read as it lies, whoever holds it).
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA locking_mode=EXCLUSIVE; INSERT INTO entries VALUES('held', 'string', 'x');"
                           "BEGIN EXCLUSIVE; DELETE FROM entries WHERE 0;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto began = std::chrono::steady_clock::now();
    // The widgets read it as holding nothing, and the host says why.
    const auto shown = widgets({"timeline", "MetronomeControlWidget"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("another process holds it locked"), std::string::npos) << shown.err;
    const auto waited = std::chrono::steady_clock::now() - began;
    // A bound, not a speed figure: every read once waited its own five seconds.
    EXPECT_LT(waited, std::chrono::seconds(4));
    expectFailure(widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "1"}), 1, "cannot write the store");
    expectFailure(app({"get", "metronome.widget.snapshot"}), 1, "another process holds it locked");
    expectFailure(app({"publish", "--bpm", "60"}), 1, "cannot write the store");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The other writer's data is whole.
    EXPECT_NE(dump().find(R"(\"bpm\":97)"), std::string::npos) << dump();
}

TEST_F(FaultTest, ATapWhoseWriteDoesNotLandSaysSo) {
    appOK({"publish", "--bpm", "97"});
    appOK({"onboarding", "done"});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / storeFile).c_str(), &db), SQLITE_OK);
    // Another writer in the middle of its write: the store still reads, but takes no write.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM entries WHERE 0;", nullptr, nullptr, nullptr), SQLITE_OK);
    // A tap on the + whose tempo is not stored fails, as a command and in a session's commands.
    expectFailure(widgets({"tap", "MetronomeControlWidget", "--family", "systemMedium", "--at", "79,114"}), 1,
                  "cannot write the store");
    const auto session = runProcess({"/bin/sh", "-c",
                                     std::string("printf '%s\\n' '{\"tap\":{\"kind\":\"MetronomeControlWidget\",") +
                                         "\"family\":\"systemMedium\",\"at\":[79,114]}}' | '" + WIDGETS_BINARY +
                                         "' --store '" + dir.path().string() +
                                         "' run --virtual --isolated --commands --place "
                                         "MetronomeControlWidget:systemMedium"});
    EXPECT_EQ(session.exitCode, 0) << session.err;
    EXPECT_NE(session.out.find(R"({"error":"cannot write the store)"), std::string::npos) << session.out;
    EXPECT_EQ(session.out.find(R"("type":"tap")"), std::string::npos) << "no tap reported as done";
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_NE(dump().find(R"(\"bpm\":97)"), std::string::npos) << dump();
}

TEST_F(FaultTest, AStoreThisProcessMayOnlyReadIsRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
    appOK({"publish", "--bpm", "97"});
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(dir / storeFile, std::filesystem::perms(0644));
    // Another user, who may read the folder and the file but write neither.
    const std::vector<std::string> args = {"/usr/bin/setpriv",  "--reuid=65534", "--regid=65534",
                                           "--clear-groups",    WIDGETS_BINARY,  "--store",
                                           dir.path().string(), "timeline",      "MetronomeControlWidget"};
    const auto timeline = runProcess(args);
    ASSERT_EQ(timeline.exitCode, 0) << timeline.err;
    EXPECT_EQ(Json::parse(timeline.out)["entries"][0]["snapshot"]["bpm"], 97);
    // Reading made no file: no journal, no index.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(FaultTest, APendingActionIsTakenOnlyOnceItIsPrinted) {
    const auto tap = widgets({"intent", "PlayPresetMetronomeWidgetOpenAppIntent", "--presetID", "not-a-uuid",
                              "--subplace", "widget_homescreen_preset_play_medium"});
    ASSERT_EQ(tap.exitCode, 0) << tap.err;
    EXPECT_EQ(appInto("/dev/full", {"pending"}), 1);
    const auto kept = app({"pending", "--keep"});
    EXPECT_EQ(Json::parse(kept.out)["subplace"], "widget_homescreen_preset_play_medium") << kept.err;
    // A subplace that is not UTF-8 is printed (as U+FFFD), and then taken.
    appOK({"set", "metronome.widget.pendingActionSubplace", "--string", "widget\xff"});
    const auto taken = app({"pending"});
    ASSERT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_EQ(Json::parse(taken.out)["subplace"], "widget\xEF\xBF\xBD");
    EXPECT_EQ(Json::parse(app({"pending"}).out), Json::parse(R"({"action":null,"subplace":null})"));
}

TEST_F(FaultTest, PublishKeepsASnapshotItCannotReadUnlessToldToReplaceIt) {
    appOK({"set", "metronome.widget.snapshot", "--data", "{\"bpm\":"});
    const std::string before = dump();
    expectFailure(app({"publish", "--bpm", "100"}), 1, "the stored snapshot cannot be read");
    EXPECT_EQ(dump(), before);
    appOK({"publish", "--bpm", "100", "--replace"});
    EXPECT_NE(dump().find(R"(\"bpm\":100)"), std::string::npos);
}

TEST_F(FaultTest, ArgumentsOutOfShapeChangeNothing) {
    appOK({"stats", "set", "2026-01-01=60"});
    const std::string before = dump();
    const std::vector<std::vector<std::string>> cases = {
        {"stats", "set"},
        {"stats", "set", "12/10/2026=100"},
        {"stats", "set", "2026-13-01=100"},
        {"stats", "set", "2026-01-01=-5"},
        {"stats", "set", "2026-01-01=+-5"},
        {"stats", "set", "--clear", "2026-01-01=5"},
        {"publish", "--bpm", "+-5"},
        {"publish", "--bpm", ""},
        {"heartbeat", "--at", "+-1"},
        {"set", "k", "--data-file", "/dev/zero"},
        {"publish", "--presets", "/dev/zero"},
    };
    for (const auto& args : cases) {
        const auto result = app(args);
        EXPECT_EQ(result.exitCode, 2) << args[0] << " " << args.back() << ": " << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    const std::vector<std::vector<std::string>> drawing = {
        {"--entry", "-1"},
        {"--scale", "1e-300"},
        {"--size", "0.0001x0.0001"},
        {"--size", "2000x2000", "--scale", "8"},
    };
    for (const auto& extra : drawing) {
        std::vector<std::string> args = {"render", "MetronomeControlWidget", "--family", "systemSmall", "--tree"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = widgets(args);
        EXPECT_EQ(result.exitCode, 2) << extra[1] << ": " << result.err;
    }
    EXPECT_EQ(runProcess({APP_BINARY, "--store", "", "dump"}).exitCode, 2);
    EXPECT_EQ(dump(), before);
    appOK({"stats", "set", "--clear"});
    EXPECT_NE(dump().find(R"("metronome.widget.practiceStats","type":"data","value":"{}")"), std::string::npos)
        << dump();
}

TEST_F(FaultTest, ARunStartedLongAgoCountsItsLastDaysOnly) {
    // A start planted at year 1: folding it day by day would store hundreds of thousands of days.
    appOK({"set", "metronome.widget.practiceLiveStartedAt", "--integer", "-62135596800"});
    const auto stop = app({"practice", "stop", "--at", "2026-01-10T12:00:00Z"});
    ASSERT_EQ(stop.exitCode, 0) << stop.err;
    EXPECT_NE(stop.err.find("only its last 3 days were counted"), std::string::npos) << stop.err;
    const Json stats =
        Json::parse(Json::parse(app({"get", "metronome.widget.practiceStats"}).out)["value"].get<std::string>());
    std::int64_t total = 0;
    for (const auto& [day, seconds] : stats.items()) total += seconds.get<std::int64_t>();
    EXPECT_LE(stats.size(), 4u);
    EXPECT_EQ(total, 3 * 86400);
}

TEST_F(FaultTest, ABusThatNeverAnswersCostsAnIntentOneWait) {
    appOK({"publish", "--bpm", "90"});
    // A bus daemon of its own, stopped: it took the connection and will never answer.
    // (Its output goes to a file: the daemon keeps what it was given open.)
    const auto printed = dir / "daemon.txt";
    const auto daemon = runProcess({"/bin/sh", "-c",
                                    "exec /usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1 >'" +
                                        printed.string() + "' 2>/dev/null </dev/null"});
    ASSERT_EQ(daemon.exitCode, 0) << daemon.err;
    std::ifstream lines(printed);
    std::string address, pidText;
    std::getline(lines, address);
    std::getline(lines, pidText);
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    kill(pid, SIGSTOP);
    const auto began = std::chrono::steady_clock::now();
    const auto intent = runProcess(
        {WIDGETS_BINARY, "--store", dir.path().string(), "intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "1"},
        {"DBUS_SESSION_BUS_ADDRESS=" + address});
    const auto waited = std::chrono::steady_clock::now() - began;
    // A session in real time starts without the bus rather than wait for its subscriptions to be
    // answered.
    const auto sessionStart = std::chrono::steady_clock::now();
    const auto session = runProcess({WIDGETS_BINARY, "--store", dir.path().string(), "run", "--for", "0.2", "--place",
                                     "MetronomeControlWidget:systemSmall"},
                                    {"DBUS_SESSION_BUS_ADDRESS=" + address});
    const auto sessionWaited = std::chrono::steady_clock::now() - sessionStart;
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    // The tempo is written; the notifications nobody can hear are given up on.
    EXPECT_EQ(intent.exitCode, 0) << intent.err;
    EXPECT_NE(dump().find(R"(\"bpm\":91)"), std::string::npos);
    EXPECT_EQ(session.exitCode, 0) << session.err;
    EXPECT_NE(session.err.find("no session bus"), std::string::npos) << session.err;
    // Bounds, not speed figures: the intent once waited for ever, the session 25 s a subscription.
    EXPECT_LT(waited, std::chrono::seconds(4));
    EXPECT_LT(sessionWaited, std::chrono::seconds(4));
}

namespace {

using namespace std::chrono_literals;

// The programs as a user other than root, for whom a file's mode counts (root writes a file of
// mode 444 all the same): run so by setpriv when the tests run as root, as they are when run by
// a user.
class AnotherUserTest : public FaultTest {
protected:
    static constexpr const char* nobody = "65534";

    void SetUp() override {
        FaultTest::SetUp();
        if (geteuid() == 0) std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        if (geteuid() == 0 && chown(dir.path().c_str(), 65534, 65534) != 0)
            GTEST_SKIP() << "cannot give the folder away";
    }
    std::vector<std::string> as(std::vector<std::string> args) const {
        if (geteuid() == 0) {
            args.insert(args.begin(), {"/usr/bin/setpriv", std::string("--reuid=") + nobody,
                                       std::string("--regid=") + nobody, "--clear-groups"});
        }
        return args;
    }
    std::vector<std::string> appAs(std::vector<std::string> args) const {
        args.insert(args.begin(), {APP_BINARY, "--store", dir.path().string()});
        return as(std::move(args));
    }
    // No session bus: the programs are not to reach the test's.
    static std::vector<std::string> noBus() { return {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"}; }
    void storeMode(int mode) { std::filesystem::permissions(dir / storeFile, std::filesystem::perms(mode)); }
    std::int64_t storedBPM() {
        const auto dumped = runProcess(appAs({"dump"}), noBus());
        for (const auto& entry : Json::parse(dumped.out)) {
            if (entry["key"] == "metronome.widget.snapshot") {
                return Json::parse(entry["value"].get<std::string>())["bpm"].get<std::int64_t>();
            }
        }
        return 0;
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// A store another user made unwritable (chmod 444) and writable again: a command that failed
// meanwhile leaves nothing behind that fails the next, and a WAL index left read-only by such a
// command is made writable again by the next writer.
TEST_F(AnotherUserTest, AStoreWritableAgainTakesTheNextCommandsWrite) {
    for (const bool leftIndex : {false, true}) {
        SCOPED_TRACE(leftIndex ? "a read-only WAL index left beside it" : "written while read-only");
        std::filesystem::remove(dir / storeFile);
        ASSERT_EQ(runProcess(appAs({"publish", "--bpm", "90"}), noBus()).exitCode, 0);
        if (leftIndex) {
            // As SQLite leaves it after a process opened the file while it was 444: full size, 444.
            const auto index = (dir / storeFile).string() + "-shm";
            std::string plant = "head -c 32768 /dev/zero >'";
            plant += index + "' && chmod 444 '";
            plant += index + "'";
            ASSERT_EQ(runProcess(as({"/bin/sh", "-c", plant})).exitCode, 0);
        } else {
            storeMode(0444);
            const auto refused = runProcess(appAs({"set", "check", "--integer", "91"}), noBus());
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_NE(refused.err.find("cannot write the store"), std::string::npos) << refused.err;
            storeMode(0644);
        }
        // One write a command: the first is the one that must land.
        for (const int n : {92, 93}) {
            const auto written = runProcess(appAs({"set", "check", "--integer", std::to_string(n)}), noBus());
            EXPECT_EQ(written.exitCode, 0) << written.err;
            const auto read = runProcess(appAs({"get", "check"}), noBus());
            EXPECT_EQ(Json::parse(read.out)["value"], n) << read.out << read.err;
        }
    }
}

// The app started while the store could not be written: its writes fail and are said, and once
// the store is writable again the next one lands, said once, with what was kept; it quits well.
TEST_F(AnotherUserTest, TheAppWritesAgainOnceTheStoreIsWritable) {
    ASSERT_EQ(runProcess(appAs({"publish", "--bpm", "100", "--stopped"}), noBus()).exitCode, 0);
    storeMode(0444);
    ChildProcess run(appAs({"--now", "2026-12-14T09:00:00Z", "--time-zone", "UTC", "run", "--virtual", "--isolated"}));
    std::string out;
    const auto until = [&](const std::string& what) {
        while (const auto line = run.readLine(10s)) {
            out += *line + "\n";
            if (line->find(what) != std::string::npos) return Json::parse(*line);
        }
        return Json();
    };
    EXPECT_TRUE(until(R"("did":"start")").contains("error")) << out;
    run.writeLine(R"({"play":true})");
    EXPECT_TRUE(until(R"("did":"play")").contains("error")) << out;
    run.writeLine(R"({"advance":8})");
    until(R"("advanced")");
    storeMode(0644);
    run.writeLine(R"({"bpm":130})");
    EXPECT_FALSE(until(R"("did":"tempo")").contains("error")) << out;
    run.writeLine(R"({"bpm":131})");
    until(R"("bpm":131)");
    run.writeLine(R"({"quit":true})");
    until(R"("did":"quit")");
    EXPECT_EQ(run.wait(10s), 0) << out;
    EXPECT_EQ(count(out, R"("did":"storeWritable")"), 1u) << out;
    EXPECT_EQ(count(out, R"("error")"), 2u) << out;
    EXPECT_EQ(storedBPM(), 131);
    const auto stats = runProcess(appAs({"get", "metronome.widget.practiceStats"}), noBus());
    EXPECT_NE(stats.out.find(R"(\"2026-12-14\":8)"), std::string::npos) << stats.out;
}

// run and serve: a tap while the store could not be written fails with its reason; once it is
// writable again the next tap's write lands, and the host says once that it takes writes again.
TEST_F(AnotherUserTest, TheHostWritesAgainOnceTheStoreIsWritable) {
    ASSERT_EQ(runProcess(appAs({"onboarding", "done"}), noBus()).exitCode, 0);
    const std::string tap = R"({"tap":{"kind":"MetronomeControlWidget","family":"systemMedium","at":[79,114]}})";
    for (const bool serve : {false, true}) {
        SCOPED_TRACE(serve ? "serve" : "run");
        ASSERT_EQ(runProcess(appAs({"publish", "--bpm", "100", "--stopped"}), noBus()).exitCode, 0);
        storeMode(0444);
        const auto said = dir / "said.txt";
        std::string command = "exec '" + std::string(WIDGETS_BINARY) + "' --store '" + dir.path().string() + "' " +
                              (serve ? "serve --port 0 --commands" : "run --virtual --isolated --commands") +
                              " --place MetronomeControlWidget:systemMedium 2>'" + said.string() + "'";
        ChildProcess host(as({"/bin/sh", "-c", command}), noBus());
        if (serve) {
            ASSERT_TRUE(host.readLine(10s)) << "the address";
        }
        const auto answer = [&] {
            while (const auto line = host.readLine(10s)) {
                Json j = Json::parse(*line);
                if (j.value("event", "") == "tap" || (j.contains("error") && !j.contains("event"))) return j;
            }
            return Json();
        };
        host.writeLine(tap);
        const Json refused = answer();
        EXPECT_NE(refused.value("error", "").find("cannot write the store"), std::string::npos) << refused;
        EXPECT_EQ(storedBPM(), 100);
        storeMode(0644);
        for (const int bpm : {101, 102}) {
            host.writeLine(tap);
            const Json tapped = answer();
            EXPECT_EQ(tapped.value("intent", ""), "AdjustBPMMetronomeWidgetIntent") << tapped;
            EXPECT_EQ(storedBPM(), bpm);
        }
        host.writeLine(serve ? "quit" : R"({"quit":true})");
        EXPECT_EQ(host.wait(10s), 0);
        std::ifstream in(said);
        const std::string err((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(count(err, "takes writes again"), 1u) << err;
    }
}

} // namespace
