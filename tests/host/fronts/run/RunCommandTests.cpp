// `metronome-widgets run`: a host session driven from the command line, in virtual and real time.

#include <fstream>
#include <set>

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/PrivateBus.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using platform::json::Json;
using namespace std::chrono_literals;

namespace {

// Drives the widget host and the app as child processes and judges them by exit code, by the JSON
// lines they print and by the files they leave. What one process stores reaches the next through a
// temporary folder, so the app's commands come first and the host is asked afterwards. A session
// takes its commands on standard input, and its answers are either collected to the end or read
// one at a time when a later step depends on them. Most commands are given `start` as their clock,
// which is why the expected times can be written out as literals.
constexpr const char* start = "2026-12-14T09:00:00Z";

class RunCommandTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no store or kept activity passes
    // from one test to another. The children find the state folder through the environment they
    // inherit from this process.
    TempDir dir;

    // The activities the system keeps live apart from the app group: in this test's folder too.
    void SetUp() override { setenv("METRONOME_STATE_DIR", (dir / "state").c_str(), 1); }

    // Builds the command line and runs nothing, so the same arguments serve a finished run
    // (`runProcess`) and a live session (`ChildProcess`).
    std::vector<std::string> widgets(std::vector<std::string> args) const {
        args.insert(args.begin(),
                    {WIDGETS_BINARY, "--store", dir.path().string(), "--now", start, "--time-zone", "UTC"});
        return args;
    }
    // The assertion leaves this helper, not the test that called it: after a failed command the
    // test still runs on and reports further failures. GoogleTest's fatal assertions also need the
    // void return type.
    void app(std::vector<std::string> args) {
        args.insert(args.begin(), {APP_BINARY, "--store", dir.path().string(), "--now", start});
        const auto result = runProcess(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // Leaves a store in which the metronome plays at 120 with its last heartbeat at `start`. Times
    // that follow from the heartbeat are counted from that moment.
    void playing() {
        app({"onboarding", "done"});
        app({"publish", "--playing", "--bpm", "120"});
        app({"heartbeat", "--at", start});
    }
};

// Takes a line only once its newline is found, so text after the last newline is dropped: "{}\n[]"
// gives one value, and an empty text gives none.
std::vector<Json> lines(const std::string& text) {
    std::vector<Json> out;
    std::size_t from = 0, newline;
    while ((newline = text.find('\n', from)) != std::string::npos) {
        out.push_back(Json::parse(text.substr(from, newline - from)));
        from = newline + 1;
    }
    return out;
}

// A run with neither `--for` nor `--until` is expected to cover one day from `start`.
TEST_F(RunCommandTest, AVirtualDayIsTheSameOnEveryRun) {
    playing();
    const auto first = runProcess(widgets({"run", "--virtual"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The second run reads the store the first one has used, so equal output also shows that a
    // virtual run leaves nothing behind that alters the next.
    EXPECT_EQ(runProcess(widgets({"run", "--virtual"})).out, first.out);
    const auto events = lines(first.out);
    ASSERT_FALSE(events.empty());
    // The control goes stale 90 s after the heartbeat: asked again then, and never after.
    std::vector<Json> control;
    // With no `--place` the session may report other widgets and families too, so the requests of
    // a single one are picked out before they are counted.
    for (const auto& e : events) {
        if (e["kind"] == "MetronomeControlWidget" && e["family"] == "systemSmall" && e["event"] == "request") {
            control.push_back(e);
        }
    }
    ASSERT_EQ(control.size(), 2u);
    // 09:00:00 and 90 s make 09:01:30. The policy that comes with this second request is "never",
    // which is why two requests are the whole day's count.
    EXPECT_EQ(control[1]["at"], "2026-12-14T09:01:30.000Z");
    EXPECT_EQ(control[1]["reason"], "policy");
    EXPECT_EQ(control[1]["policy"]["type"], "never");
    // Comparing the texts compares the times, because both have the same fixed width and zone and
    // run from year to millisecond.
    EXPECT_LE(events.back()["at"].get<std::string>(), "2026-12-15T09:00:00.000Z");
}

TEST_F(RunCommandTest, CommandsDriveTheSessionStepByStep) {
    // A bus of its own: on one other programs share, a reload one of them asks for meanwhile is
    // heard too, and an app one of them runs may hold the app's name.
    PrivateBus bus("no-services");
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    playing();
    const std::string control = R"("kind":"MetronomeControlWidget","family":"systemSmall")";
    // In virtual time the session's clock moves by the `advance` commands, so the second `tree` is
    // answered exactly one second after the first.
    ChildProcess run(widgets({"run", "--virtual", "--commands", "--place", "MetronomeControlWidget:systemSmall"}),
                     bus.environment());
    // Each element has to be a std::string, as a braced list in a range-for needs one common type;
    // that is why the plain literals are wrapped. Three of the commands are bad on purpose: a
    // delay that is no number, a line that is no JSON, and a widget that does not exist.
    for (const auto& command :
         {"{\"tap\":{" + control + ",\"at\":[79,110]}}", "{\"tree\":{" + control + "}}", std::string("{\"advance\":1}"),
          "{\"tree\":{" + control + "}}", "{\"render\":{" + control + ",\"out\":\"" + (dir / "w.png").string() + "\"}}",
          std::string("{\"advance\":\"soon\"}"), std::string("not json"), std::string("{\"tap\":{\"kind\":\"Nope\"}}"),
          std::string("{\"quit\":true}")}) {
        run.writeLine(command);
    }
    // The answers are collected after all commands are written. The closing `quit` ends the
    // session's output, and with it the reading loop.
    std::vector<Json> out;
    while (auto line = run.readLine(20s)) out.push_back(Json::parse(*line));
    EXPECT_EQ(run.wait(5s), 0);

    // Gives a pointer into `out`, or null when no line matches, so `out` must not change while a
    // result is in use. The predicates read with `value` and a default, so a line without the
    // field simply does not match.
    const auto find = [&](auto predicate) {
        const auto it = std::find_if(out.begin(), out.end(), predicate);
        return it == out.end() ? nullptr : &*it;
    };
    const Json* tap = find([](const Json& j) { return j.value("event", "") == "tap"; });
    ASSERT_TRUE(tap);
    // The point [79,110] lies on the toggle. The store was published as playing, so toggling asks
    // for off.
    EXPECT_EQ((*tap)["action"], "toggle");
    EXPECT_EQ((*tap)["isOn"], false);
    // The system runs the toggle in the app's process; no app runs, and none can be started.
    EXPECT_EQ((*tap)["handedToApp"], false);
    EXPECT_TRUE((*tap)["error"].is_string());
    // The tree answers: flipped and pending at first, the app's own state after the reload.
    std::vector<const Json*> trees;
    // The order of the output is the order of the commands: the first tree was asked before the
    // advance, the second after it.
    for (const auto& j : out) {
        if (j.contains("tree")) trees.push_back(&j);
    }
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ((*trees[0])["pending"], true);
    EXPECT_EQ((*trees[0])["flipped"].size(), 1u);
    EXPECT_EQ((*trees[1])["pending"], false);
    // The reload that follows a tap gives "intent" as its reason; a reload asked for over the bus
    // gives "reload" in the real-time test.
    EXPECT_TRUE(find([](const Json& j) { return j.value("reason", "") == "intent"; }));
    EXPECT_TRUE(find([](const Json& j) { return j.contains("rendered"); }));
    EXPECT_TRUE(std::filesystem::file_size(dir / "w.png") > 0);
    // The tap's own line carries an `error` as well, since no app could take it, but it is an
    // event and is left out. What remains is one answer for each of the three bad commands.
    std::size_t errors = 0;
    for (const auto& j : out) errors += j.contains("error") && !j.contains("event");
    EXPECT_EQ(errors, 3u) << "each bad command is answered and the session goes on";
    EXPECT_EQ(out.back()["quit"], true);
}

TEST_F(RunCommandTest, BadArgumentsAreRefused) {
    // The cases cover a value out of range, an unknown widget, a family the widget does not offer,
    // an unreadable time, and two ends given for one session.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"run", "--budget", "0"},
             {"run", "--place", "Nope"},
             {"run", "--place", "MetronomeControlWidget:systemLarge"},
             {"run", "--for", "-1"},
             {"run", "--until", "soon"},
             {"run", "--for", "1", "--until", start},
         }) {
        const auto result = runProcess(widgets(args));
        EXPECT_EQ(result.exitCode, 2) << args.back();
        EXPECT_TRUE(result.out.empty()) << args.back();
        // One newline means a message of one line, with no usage text after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// A session on a session bus of its own hears an intent run by another process and asks again
// within a second, and hears the app start its Live Activity; a tap opens the app; quit ends it.
TEST_F(RunCommandTest, ARealTimeSessionHearsReloadsOnTheBus) {
    // `--nofork` keeps the bus in this child rather than in a process split off from it, and
    // `--print-address=1` writes the address to standard output, where it is the first line read.
    ChildProcess daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine(10s);
    ASSERT_TRUE(address && !address->empty()) << "no dbus-daemon";
    // The session, the intent and the app all get this address. A process started without it would
    // speak on another bus, and the session would not hear it.
    const std::vector<std::string> bus{"DBUS_SESSION_BUS_ADDRESS=" + *address};
    playing();

    auto args = widgets({"run", "--commands", "--for", "60", "--place", "MetronomeControlWidget:systemSmall"});
    // Goes by position: `widgets` puts the binary at 0, the store at 1 and 2, and `--now` with its
    // value at 3 and 4. A change to the order there has to be made here too.
    args.erase(args.begin() + 3, args.begin() + 5); // real time: no --now
    ChildProcess run(args, bus);
    // Lines that do not match are read and thrown away, so the waits must follow the order in
    // which the events come. The ten seconds hold for each line, not for the whole wait.
    const auto readUntil = [&](const std::function<bool(const Json&)>& wanted) -> std::optional<Json> {
        while (auto line = run.readLine(10s)) {
            Json j = Json::parse(*line);
            if (wanted(j)) return j;
        }
        return std::nullopt;
    };
    // The intent is run only after the session has shown its widget; sent earlier, its reload
    // could pass before anyone listens.
    ASSERT_TRUE(readUntil([](const Json& j) { return j.value("event", "") == "show"; }));

    // Taken before the intent's process starts, so the limit of 1.5 s below covers that process's
    // whole run as well as the session's answer. A steady clock is not moved by changes to the
    // system's time.
    const auto before = std::chrono::steady_clock::now();
    const auto intent = runProcess(
        {WIDGETS_BINARY, "--store", dir.path().string(), "intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "5"},
        bus);
    ASSERT_EQ(intent.exitCode, 0) << intent.err;
    const auto reload = readUntil([](const Json& j) { return j.value("reason", "") == "reload"; });
    ASSERT_TRUE(reload);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s + 500ms);

    // The app publishing from another process asks for the reload itself.
    const auto published = runProcess({APP_BINARY, "--store", dir.path().string(), "publish", "--bpm", "99"}, bus);
    ASSERT_EQ(published.exitCode, 0) << published.err;
    // The line for the intent's reload has been read already, so this wait needs a further one.
    ASSERT_TRUE(readUntil([](const Json& j) { return j.value("reason", "") == "reload"; }));

    // The app starting its Live Activity is heard too.
    const auto started =
        runProcess({APP_BINARY, "--store", dir.path().string(), "activity", "start", "--session", "s", "--state",
                    std::string(R"({"bpm":90,"isPlaying":false,"timeSignatureTop":3,)") +
                        R"("timeSignatureBottom":4,"accents":[]})"},
                   bus);
    ASSERT_EQ(started.exitCode, 0) << started.err;
    const auto activity = readUntil([](const Json& j) { return j.value("event", "") == "activity"; });
    ASSERT_TRUE(activity);
    EXPECT_EQ((*activity)["change"], "started");

    // The point [5,5] is off the toggle, so the tap opens the app at the widget's link instead of
    // running an intent.
    run.writeLine(R"({"tap":{"kind":"MetronomeControlWidget","at":[5,5]}})");
    const auto open = readUntil([](const Json& j) { return j.value("event", "") == "open"; });
    ASSERT_TRUE(open);
    EXPECT_EQ((*open)["url"], "metronome://main?subplace=widget_homescreen_simple_play_small");
    run.writeLine(R"({"quit":true})");
    EXPECT_EQ(run.wait(10s), 0);
}

} // namespace

namespace {

// A complete state that the app accepts. The refused one in the first activity test has a tempo
// and nothing else.
constexpr const char* playingState =
    R"({"bpm":120,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,"accents":["hardDownbeat","beat"],)"
    R"("dailyTotalStart":818931000,"dailyTotalFrozenSeconds":600})";

// Takes over the folder and the `SetUp` of `RunCommandTest`, so the kept activities belong to one
// test just as the store does.
class ActivityTest : public RunCommandTest {
protected:
    // Hands back the result unchecked, unlike `app`, because several callers expect a refusal. The
    // clock is always `start`; a command at a later moment is written out with `runProcess`.
    ProcessResult activity(std::vector<std::string> args) {
        args.insert(args.begin(), {APP_BINARY, "--store", dir.path().string(), "--now", start, "activity"});
        return runProcess(args);
    }
    Json list() { return Json::parse(activity({"list"}).out); }
};

TEST_F(ActivityTest, TheAppStartsUpdatesAndEndsItsActivity) {
    // A state the content state's decoding refuses is refused, and nothing is kept.
    const auto bad = activity({"start", "--session", "s", "--state", R"({"bpm":120})"});
    // Exit code 2 stands for arguments that cannot be used, and 1, further down, for an activity
    // that is unknown or has ended.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("isPlaying"), std::string::npos) << bad.err;
    EXPECT_TRUE(list().empty());

    const auto started =
        activity({"start", "--session", "s", "--state", playingState, "--stale-date", "2026-12-14T09:01:00Z"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    // The id is the first line of the output. Its 36 characters are a UUID's 32 digits and 4
    // hyphens, and the other places that cut the id with `substr(0, 36)` rest on this length.
    const std::string id = started.out.substr(0, started.out.find('\n'));
    EXPECT_EQ(id.size(), 36u);
    Json kept = list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["phase"], "active");
    EXPECT_EQ(kept[0]["attributes"]["sessionID"], "s");

    // The host draws the kept activity, and once its stale date has passed, as stale: paused.
    const auto state = [&](const char* moment) {
        // Nothing runs between the two questions, so going stale is worked out from the moment
        // asked about: 09:00 is before the stale date of 09:01, 09:02 is after it.
        const auto r =
            runProcess({WIDGETS_BINARY, "--store", dir.path().string(), "--now", moment, "activity", "state"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Json::parse(r.out);
    };
    EXPECT_EQ(state(start)["displayed"]["isPlaying"], true);
    EXPECT_EQ(state("2026-12-14T09:02:00Z")["displayed"]["isPlaying"], false);

    EXPECT_EQ(activity({"update", "no-such-id", "--state", playingState}).exitCode, 1);
    // An unknown id is said first, whatever else is wrong.
    const auto unknown = activity({"update", "no-such-id", "--state", "{}"});
    // The empty state alone would give 2, as the incomplete one did above. Getting 1 shows that
    // the id is looked up first.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("no activity no-such-id"), std::string::npos) << unknown.err;
    // An update may bring a new stale date without a new state.
    ASSERT_EQ(activity({"update", id, "--stale-date", "2026-12-14T10:00:00Z"}).exitCode, 0);
    EXPECT_EQ(list()[0]["staleDate"], "2026-12-14T10:00:00.000Z");

    // Several live at once: a second start ends no other.
    const auto second = activity({"start", "--session", "t", "--state", playingState});
    ASSERT_EQ(second.exitCode, 0);
    kept = list();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["phase"], "active");
    const std::string secondID = second.out.substr(0, 36);
    ASSERT_EQ(activity({"end", secondID, "--dismissal", "immediate"}).exitCode, 0);
    // An immediate dismissal takes the activity off the list, while one with a later dismissal
    // stays listed as ended.
    EXPECT_EQ(list().size(), 1u);
    // The refused word must leave the activity live, as the next command still has to end it.
    EXPECT_EQ(activity({"end", id, "--dismissal", "later"}).exitCode, 2);
    // A dismissal past the fourth hour after the end comes at the fourth hour.
    ASSERT_EQ(activity({"end", id, "--dismissal", "after:2026-12-15T09:00:00Z"}).exitCode, 0);
    kept = list();
    EXPECT_EQ(kept[0]["phase"], "ended");
    // 09:00 and four hours make 13:00, although the app asked for 09:00 on the next day.
    EXPECT_EQ(kept[0]["dismissAt"], "2026-12-14T13:00:00.000Z");
    EXPECT_EQ(activity({"update", id, "--state", playingState}).exitCode, 1) << "an ended activity takes no update";
}

TEST_F(ActivityTest, ASessionReportsTheActivitysLife) {
    const auto started =
        activity({"start", "--session", "s", "--state", playingState, "--stale-date", "2026-12-14T09:01:00Z"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    const std::string id = started.out.substr(0, 36);
    ChildProcess run(widgets({"run", "--virtual", "--commands", "--place", "MetronomeControlWidget:systemSmall"}));
    run.writeLine(R"({"tree":{"kind":"LiveActivity"}})");
    // 120 s take the clock from 09:00 to 09:02, past the stale date at 09:01. The change is still
    // reported at 09:01, not at the end of the step.
    run.writeLine(R"({"advance":120})");
    run.writeLine(R"({"tree":{"kind":"LiveActivity","presentation":"compact"}})");
    run.writeLine(R"({"quit":true})");
    std::vector<Json> out;
    while (auto line = run.readLine(20s)) out.push_back(Json::parse(*line));
    EXPECT_EQ(run.wait(5s), 0);
    std::vector<std::string> changes;
    for (const auto& j : out) {
        if (j.value("event", "") == "activity") {
            EXPECT_EQ(j["id"], id);
            // Joining moment and change lets one comparison check the number of changes, their
            // order and their times.
            changes.push_back(j["at"].get<std::string>() + " " + j["change"].get<std::string>());
        }
    }
    EXPECT_EQ(changes,
              (std::vector<std::string>{"2026-12-14T09:00:00.000Z started", "2026-12-14T09:01:00.000Z stale"}));
    std::size_t trees = 0;
    for (const auto& j : out) trees += j.contains("tree") && j["kind"] == "LiveActivity";
    EXPECT_EQ(trees, 2u);
}

// A virtual day of two activities by the system's rules, the session reading the activities
// afresh at every step: both live at once, the island showing the newest live one; one ended by
// its app with a dismissal past the cap leaves the island at once and the lock screen at the cap;
// the other, never ended, is ended by the system at its eighth hour and dismissed four hours on.
TEST_F(ActivityTest, AVirtualDayKeepsTheSystemsRules) {
    const auto first = activity({"start", "--session", "a", "--state", playingState});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string a = first.out.substr(0, 36);
    ChildProcess run(widgets({"run", "--virtual", "--commands", "--place", "MetronomeControlWidget:systemSmall"}));
    // Sends one command and waits for its answer, passing over the events printed on the way. The
    // session has therefore finished a step before the app changes the activities for the next
    // one. It does not suit `tap`, which is answered by an event.
    const auto ask = [&](const std::string& command) {
        run.writeLine(command);
        while (auto line = run.readLine(20s)) {
            Json j = Json::parse(*line);
            if (!j.contains("event")) return j;
        }
        return Json();
    };
    // Gives the id of the activity shown or, when there is none, the text of the error, so callers
    // can compare or search one string.
    const auto shown = [&](const char* presentation) {
        const Json answer =
            ask(std::string(R"({"tree":{"kind":"LiveActivity","presentation":")") + presentation + R"("}})");
        return answer.contains("id") ? answer["id"].get<std::string>() : answer.value("error", "");
    };
    // Takes the session to 10:00, the moment at which the second activity is then started.
    ask(R"({"advance":3600})");
    const auto second = runProcess({APP_BINARY, "--store", dir.path().string(), "--now", "2026-12-14T10:00:00Z",
                                    "activity", "start", "--session", "b", "--state", playingState});
    ASSERT_EQ(second.exitCode, 0);
    const std::string b = second.out.substr(0, 36);
    EXPECT_EQ(shown("compact"), b) << "the newest live one";
    EXPECT_EQ(shown("lockScreen"), b);
    // Naming an activity reaches it even when it is not the newest.
    EXPECT_EQ(ask(R"({"tree":{"kind":"LiveActivity","activity":")" + a + R"("}})")["id"], a);

    // Takes the session to 10:30. Ended there, the second activity may stay on the lock screen
    // until 14:30 at the latest.
    ask(R"({"advance":1800})");
    ASSERT_EQ(runProcess({APP_BINARY, "--store", dir.path().string(), "--now", "2026-12-14T10:30:00Z", "activity",
                          "end", b, "--dismissal", "after:2026-12-15T09:00:00Z"})
                  .exitCode,
              0);
    EXPECT_EQ(shown("minimal"), a) << "an ended one leaves the island at once";
    EXPECT_EQ(shown("lockScreen"), b) << "and stays on the lock screen";
    EXPECT_NE(ask(R"({"tree":{"kind":"LiveActivity","presentation":"expanded","activity":")" + b + R"("}})")
                  .value("error", "")
                  .find("ended"),
              std::string::npos);

    ask(R"({"advance":25200})"); // to 17:30
    // At 17:30 both have ended: the first at 17:00, eight hours after its start, and the second at
    // 10:30. The lock screen is back to the first, since the second left it at 14:30.
    EXPECT_NE(shown("compact").find("no Live Activity is live"), std::string::npos);
    EXPECT_EQ(shown("lockScreen"), a);
    ask(R"({"advance":14400})"); // to 21:30
    ask(R"({"quit":true})");
    EXPECT_EQ(run.wait(5s), 0);

    // Asked as at 20:59, one minute before the first activity's dismissal at 21:00. The session
    // has already stood at 21:30, yet the list goes by the moment it is given and still holds it.
    const auto list =
        runProcess({APP_BINARY, "--store", dir.path().string(), "--now", "2026-12-14T20:59:00Z", "activity", "list"});
    const Json kept = Json::parse(list.out);
    ASSERT_EQ(kept.size(), 1u) << "the host and the list agree";
    EXPECT_EQ(kept[0]["id"], a);
    // The end is dated to the eighth hour itself, not to 17:30, where the session's step stopped.
    EXPECT_EQ(kept[0]["endedAt"], "2026-12-14T17:00:00.000Z");
}

} // namespace

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error, so
// comparing two absent files would find them equal.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(RunCommandTest, TheGalleryIsAContactSheetOfEveryVariant) {
    // The two calls differ in the output folder and the number of processes, so any difference
    // between the sheets comes from one of those.
    const auto draw = [&](const std::filesystem::path& out, const char* jobs) {
        return runProcess(
            {WIDGETS_BINARY,   "--now",    start,       "--time-zone", "UTC",      "gallery", "--out",
             out.string(),     "--sample", "--locale",  "en",          "--locale", "de",      "--dynamic-type",
             "accessibility1", "--mode",   "fullColor", "--mode",      "vibrant",  "-j",      jobs});
    };
    const auto result = draw(dir / "sheet", "1");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Standard output holds the page's path alone, which a script can take as it is; the progress
    // goes to standard error.
    EXPECT_EQ(result.out, (dir / "sheet" / "index.html").string() + "\n");
    EXPECT_NE(result.err.find("pictures"), std::string::npos) << "progress while it draws";

    const Json manifest = Json::parse(fileText(dir / "sheet" / "manifest.json"));
    const auto& pictures = manifest["pictures"];
    const std::string index = fileText(dir / "sheet" / "index.html");
    std::size_t activity = 0, german = 0, filmstrip = 0;
    for (const auto& p : pictures) {
        const std::string file = p["file"];
        // A PNG starts with a byte that is not text, followed by the letters PNG, hence the three
        // characters from position 1.
        EXPECT_EQ(fileText(dir / "sheet" / file).substr(1, 3), "PNG") << file;
        EXPECT_NE(index.find("src=\"" + file + "\""), std::string::npos) << file;
        // The half-way pictures of the changes are in the same list and carry a `change`; without
        // leaving them out the count would not be four times four.
        activity += p["kind"] == "LiveActivity" && !p.contains("change");
        german += p["locale"] == "de";
        filmstrip += p.value("entry", 0) > 0;
    }
    EXPECT_EQ(activity, 16u) << "four presentations, each paused, live, stale and overflowing";
    // Contents linking every row, and captions that name the whole variant.
    ASSERT_NE(index.find("<nav"), std::string::npos);
    // The text searched for is 7 characters long, so the anchor starts at `at + 7` and runs to the
    // closing quote. With `at` 10 and the quote at 18 its length is 18 - 10 - 7, which is 1.
    for (std::size_t at = index.find("href=\"#"); at != std::string::npos; at = index.find("href=\"#", at + 1)) {
        const auto end = index.find('"', at + 7);
        const std::string anchor = index.substr(at + 7, end - at - 7);
        EXPECT_NE(index.find("id=\"" + anchor + "\""), std::string::npos) << anchor;
    }
    EXPECT_NE(index.find("<figcaption>systemSmall \u00b7 fullColor \u00b7 light \u00b7 large \u00b7 en</figcaption>"),
              std::string::npos);
    EXPECT_NE(index.find("<figcaption>systemMedium \u00b7 fullColor \u00b7 light \u00b7 large \u00b7 de</figcaption>"),
              std::string::npos)
        << "a German picture says so";
    EXPECT_EQ(german, 8u) << "every widget in every family it offers";
    EXPECT_GT(filmstrip, 0u);
    // The changes between entries, animated: each an APNG of its frames, shown beside its moment
    // half way (a picture of the manifest like any other).
    std::set<std::string> changes;
    for (const auto& c : manifest["changes"]) {
        const std::string file = c["file"];
        const std::string bytes = fileText(dir / "sheet" / file);
        // `acTL` names the chunk that makes a PNG an animated one; a still picture has none.
        EXPECT_NE(bytes.find("acTL"), std::string::npos) << file;
        EXPECT_EQ(c["frames"], 12);
        EXPECT_NE(index.find("src=\"" + file + "\""), std::string::npos) << file;
        // A set, so a change drawn in several variants counts once. The list below asks for
        // certain changes and lets others be there too.
        changes.insert(c["kind"].get<std::string>() + " " + c["change"].get<std::string>());
        for (const char* key : {"mode", "appearance", "dynamicType", "locale"}) EXPECT_TRUE(c.contains(key)) << c;
    }
    // A half-way picture is captioned with its change and whole variant, as every other is.
    EXPECT_NE(index.find("<figcaption>half way: tempo up, 120 to 121: the digit that changed rolls up \u00b7 "
                         "systemSmall \u00b7 fullColor \u00b7 light \u00b7 large \u00b7 en</figcaption>"),
              std::string::npos);
    for (const char* expected :
         {"MetronomeControlWidget tempo-up", "MetronomeControlWidget tempo-down", "MetronomeControlWidget play",
          "MetronomeControlWidget stop", "MetronomePresetsWidget presets", "MetronomePracticeWidget midnight",
          "LiveActivity play"}) {
        EXPECT_TRUE(changes.count(expected)) << expected;
    }

    // The same inputs give the same pictures, manifest and page, however many processes draw.
    ASSERT_EQ(draw(dir / "again", "3").exitCode, 0);
    for (const auto& list : {pictures, manifest["changes"]}) {
        for (const auto& p : list) {
            const std::string file = p["file"];
            // The files of the first sheet were checked above, so a picture absent from the second
            // shows as a difference and not as two empty texts.
            EXPECT_EQ(fileText(dir / "again" / file), fileText(dir / "sheet" / file)) << file;
        }
    }
    EXPECT_EQ(fileText(dir / "again" / "manifest.json"), fileText(dir / "sheet" / "manifest.json"));
    EXPECT_EQ(fileText(dir / "again" / "index.html"), index);

    const auto bad = runProcess({WIDGETS_BINARY, "gallery", "--out", (dir / "bad").string(), "--locale", "../up"});
    EXPECT_EQ(bad.exitCode, 2);
    // The refusal has to come before anything is written: not even the folder may be there.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad"));
}

} // namespace

namespace {

// Changes the colour of one pixel of a PNG, as a careless edit of a colour would.
void changeOnePixel(const std::filesystem::path& png, int x, int y) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    // Cairo wants a flush before its pixels are touched directly and `mark_dirty` afterwards, or
    // it may work from what it held before.
    cairo_surface_flush(surface);
    // Rows are a stride apart, counted in bytes, and a stride may be longer than the row's pixels.
    // The caller must keep `x` and `y` inside the picture, as nothing here checks them.
    auto* row = cairo_image_surface_get_data(surface) +
                static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
    // The pixel is handled as one 32-bit number whose colour bits are inverted, so it differs
    // whatever it was: 0xff102030 becomes 0xffefdfcf.
    auto* pixel = reinterpret_cast<std::uint32_t*>(row) + x;
    *pixel = (*pixel & 0xff000000u) | (~*pixel & 0x00ffffffu) | 0xff000000u;
    cairo_surface_mark_dirty(surface);
    ASSERT_EQ(cairo_surface_write_to_png(surface, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

// A PNG's pixels as read back (premultiplied, as Cairo reads them), row by row.
std::string decodedPixels(const std::filesystem::path& png) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    // An unreadable picture gives an empty string, so a caller that compares two results must
    // first see that one of them holds something.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return {};
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    // The size goes in front because the pixels alone do not tell a 2x3 picture from a 3x2 one.
    std::string pixels = std::to_string(width) + "x" + std::to_string(height) + ":";
    for (int y = 0; y < height; ++y) {
        const auto* row = data + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        // Copies the row's own pixels, four bytes each, and leaves out any padding up to the
        // stride, whose content means nothing.
        pixels.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(width) * 4);
    }
    cairo_surface_destroy(surface);
    return pixels;
}

TEST_F(RunCommandTest, OurPNGsHoldCairosPixelsInFewerBytes) {
    app({"onboarding", "done"});
    app({"publish", "--playing", "--bpm", "120", "--sample-presets"});
    for (const char* family : {"systemMedium", "systemLarge"}) {
        const auto ours = dir / (std::string(family) + "-ours.png");
        const auto cairos = dir / (std::string(family) + "-cairo.png");
        const auto draw = [&](const std::filesystem::path& out, const std::vector<std::string>& environment) {
            const auto r = runProcess(widgets({"render", "MetronomePresetsWidget", "--family", family, "--mode",
                                               "accented", "--tint", "#ff9500", "--out", out.string()}),
                                      environment);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        };
        draw(ours, {});
        // The environment variable picks the writer; the picture asked for is the same in both
        // calls.
        draw(cairos, {"WIDGET_PNG_WRITER=cairo"});
        const std::string pixels = decodedPixels(ours);
        // Keeps two unreadable files from passing as equal pictures.
        ASSERT_GT(pixels.size(), 1000u);
        EXPECT_EQ(pixels, decodedPixels(cairos)) << family;
        EXPECT_LT(std::filesystem::file_size(ours), std::filesystem::file_size(cairos)) << family;
    }
}

TEST_F(RunCommandTest, SnapshotsVerifyCleanAndCatchOneChangedPixel) {
    const auto references = dir / "references";
    const auto recorded =
        runProcess({WIDGETS_BINARY, "--now", start, "--time-zone", "UTC", "snapshot", "record", references.string(),
                    "--sample", "--locale", "en", "--mode", "fullColor", "--dynamic-type", "large"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    // Is given the folder and none of the options used to record, neither moment nor locale nor
    // mode, and still has to draw the same pictures again.
    const auto verify = [&] {
        return runProcess(
            {WIDGETS_BINARY, "snapshot", "verify", references.string(), "--junit", (dir / "junit.xml").string()});
    };
    const auto clean = verify();
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    EXPECT_EQ(Json::parse(clean.out)["failed"], 0);

    // The name spells out the variant, so it depends on the options given to `record` above.
    const std::string file = "MetronomeControlWidget-systemSmall-fullColor-light-large-en-e0.png";
    changeOnePixel(references / file, 40, 40);
    const auto caught = verify();
    EXPECT_EQ(caught.exitCode, 1) << caught.out << caught.err;
    const Json summary = Json::parse(caught.out);
    EXPECT_EQ(summary["failed"], 1);
    // The summary on standard output has the counts and the path of a full report, which is read
    // here picture by picture.
    const Json report = Json::parse(fileText(summary["report"].get<std::string>()));
    std::size_t failures = 0;
    for (const auto& picture : report["pictures"]) {
        if (picture["passed"] == true) continue;
        ++failures;
        EXPECT_EQ(picture["file"], file);
        // Exactly one: the comparison allows no tolerance for a single pixel and must not count
        // its neighbours either.
        EXPECT_EQ(picture["differingPixels"], 1);
        EXPECT_TRUE(std::filesystem::exists(picture["diff"].get<std::string>()));
        EXPECT_TRUE(std::filesystem::exists(picture["sideBySide"].get<std::string>()));
    }
    EXPECT_EQ(failures, 1u);
    // Both verifications write to this path, so the file now has to hold the second one's count.
    EXPECT_NE(fileText(dir / "junit.xml").find("failures=\"1\""), std::string::npos);

    const auto none = runProcess({WIDGETS_BINARY, "snapshot", "verify", (dir / "nothing").string()});
    // A folder that was never recorded gives 2, which sets it apart from the 1 of a picture that
    // differs.
    EXPECT_EQ(none.exitCode, 2);
}

} // namespace
