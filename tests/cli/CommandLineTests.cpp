// The two command lines, run as separate processes the way a person or script runs them.

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using platform::json::Json;

namespace {

// Handed to the programs as --now, so that ages, dates and policies are measured from a fixed
// instant and not from the real clock. Counted in seconds from 2001-01-01T00:00:00Z, the unit of a
// snapshot's updatedAt, this instant is 788918400, so five seconds later is stored as 788918405.
constexpr const char* now = "2026-01-01T00:00:00Z";

// GoogleTest builds a fresh fixture object for each test, so each one starts with its own folder
// and an empty store. Within a test the folder is shared by the commands it runs: what the app
// process writes there, a later widgets process reads, and the two have no other channel except
// where a test sets one up.
class CommandLineTest : public ::testing::Test {
protected:
    // Holds the store, the state folder below it, and the input and output files a test makes. A
    // check that the folder is empty therefore covers the store and the activity state together.
    TempDir dir;

    // The activities the system keeps live apart from the app group: in this test's folder too.
    void SetUp() override { setenv("METRONOME_STATE_DIR", (dir / "state").c_str(), 1); }

    // The option that picks the store goes before the subcommand, and both programs get the same
    // folder. Tests of the environment, the help and the version build their command lines without
    // this, because there the option must be absent.
    std::vector<std::string> base(const char* binary) const { return {binary, "--store", dir.path().string()}; }

    // A non-zero exit is returned like any other result, so the caller must look at exitCode
    // itself. Use this where the output or a failure matters, and appOK for plain setup.
    ProcessResult app(std::vector<std::string> args) {
        auto full = base(APP_BINARY);
        full.insert(full.end(), args.begin(), args.end());
        return runProcess(full);
    }
    // For setup steps that have to succeed. The ASSERT ends this helper and not the test that
    // called it, so after a failure here the test goes on and its later checks may fail as well;
    // the first reported failure is the one to read.
    void appOK(std::vector<std::string> args) {
        const auto result = app(std::move(args));
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // The counterpart of app for the widget host, on the same folder. It too passes failures
    // through unjudged.
    ProcessResult widgets(std::vector<std::string> args) {
        auto full = base(WIDGETS_BINARY);
        full.insert(full.end(), args.begin(), args.end());
        return runProcess(full);
    }
    // Asks for the control widget at the fixed time, with extra options placed after the defaults.
    // It returns a value, and ASSERT macros work only in functions returning void, so a bad exit
    // code is recorded with EXPECT and the output is parsed regardless.
    Json timeline(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"timeline", "MetronomeControlWidget", "--now", now};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = widgets(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    }
    // The whole store as one text. Tests take it before and after a group of refused commands and
    // compare the two, which shows at once that no key was added, changed or removed.
    std::string dump() { return app({"dump"}).out; }
};

// Exactly one line on standard error, nothing on standard output, exit code 2.
void expectUsageError(const ProcessResult& result) {
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
    // This has to stop the function. For an empty text, find gives npos and size() - 1 wraps round
    // to the same largest value, so the one-line check below would pass with nothing printed.
    ASSERT_FALSE(result.err.empty());
    // The first line break must also be the last character: that gives one line, ended properly,
    // with nothing after it.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
}

} // namespace

// An untouched store yields a usable entry instead of an error: 120 beats per minute, stopped,
// three presets. The policy is never because nothing in the sample is going to change by itself.
TEST_F(CommandLineTest, NothingStoredPrintsTheSampleWithoutReload) {
    const Json out = timeline();
    EXPECT_EQ(out["kind"], "MetronomeControlWidget");
    EXPECT_EQ(out["request"], "timeline");
    EXPECT_EQ(out["family"], "systemSmall");
    EXPECT_EQ(out["policy"], Json::parse(R"({"type":"never"})"));
    ASSERT_EQ(out["entries"].size(), 1u);
    EXPECT_EQ(out["entries"][0]["date"], "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(out["entries"][0]["snapshot"]["bpm"], 120);
    EXPECT_EQ(out["entries"][0]["snapshot"]["isPlaying"], false);
    EXPECT_EQ(out["entries"][0]["snapshot"]["presets"].size(), 3u);
    // Reading created nothing.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The liveness cases as the app plants them.
TEST_F(CommandLineTest, PlantedCasesGiveTheirEntriesAndPolicies) {
    // A heartbeat keeps playback live for 90 seconds: one from 23:59:30 runs out at 00:01:00 and
    // one from 00:00:10 at 00:01:40, while one exactly 90 seconds old is already dead. Without a
    // heartbeat a recent update stands in: 3 seconds old still counts and 5 does not, and the next
    // look is 90 seconds after now, at 00:01:30. A set end replaces that date and adds a stopped
    // entry at the end.
    const struct {
        const char* name;
        std::vector<std::string> publish;
        std::vector<std::string> heartbeat; // empty: cleared
        std::vector<bool> playing;          // per entry
        Json policy;
    } cases[] = {
        {"heartbeat 30 s old",
         {"--updated-at", "2025-12-31T23:00:00Z"},
         {"--at", "2025-12-31T23:59:30Z"},
         {true},
         {{"type", "after"}, {"date", "2026-01-01T00:01:00.000Z"}}},
        {"heartbeat 90 s old",
         {"--updated-at", "2025-12-31T23:00:00Z"},
         {"--at", "2025-12-31T23:58:30Z"},
         {false},
         {{"type", "never"}}},
        {"heartbeat 10 s ahead",
         {"--updated-at", "2025-12-31T23:00:00Z"},
         {"--at", "2026-01-01T00:00:10Z"},
         {true},
         {{"type", "after"}, {"date", "2026-01-01T00:01:40.000Z"}}},
        {"no heartbeat, updated 3 s ago",
         {"--updated-at", "2025-12-31T23:59:57Z"},
         {},
         {true},
         {{"type", "after"}, {"date", "2026-01-01T00:01:30.000Z"}}},
        {"no heartbeat, updated 5 s ago", {"--updated-at", "2025-12-31T23:59:55Z"}, {}, {false}, {{"type", "never"}}},
        {"ends 10 minutes ahead",
         {"--ends-in", "600"},
         {"--at", "2026-01-01T00:00:00Z"},
         {true, false},
         {{"type", "after"}, {"date", "2026-01-01T00:10:00.000Z"}}},
        {"ends now", {"--ends-at", now}, {"--at", "2026-01-01T00:00:00Z"}, {false}, {{"type", "never"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case publishes as playing, so an entry that shows stopped got there through the
        // liveness rules and not through the stored flag.
        std::vector<std::string> publish = {"publish", "--bpm", "150", "--playing", "--now", now};
        publish.insert(publish.end(), c.publish.begin(), c.publish.end());
        // The cases share one store, and publish keeps whatever it is not told. A case that sets
        // no end must therefore say so outright, or it would depend on what was stored before it.
        const bool timed = std::find(publish.begin(), publish.end(), "--ends-in") != publish.end() ||
                           std::find(publish.begin(), publish.end(), "--ends-at") != publish.end();
        if (!timed) {
            publish.push_back("--ends-at");
            publish.push_back("none");
        }
        appOK(publish);
        // The heartbeat also outlives a case. Without the clear, the case with no heartbeat would
        // still find the beat of the case before it, ten seconds ahead of now, and count as live
        // for the wrong reason.
        if (c.heartbeat.empty()) {
            appOK({"heartbeat", "--clear"});
        } else {
            std::vector<std::string> beat = {"heartbeat"};
            beat.insert(beat.end(), c.heartbeat.begin(), c.heartbeat.end());
            appOK(beat);
        }
        const Json out = timeline();
        EXPECT_EQ(out["policy"], c.policy);
        // Stops before the loop indexes entries that may not be there.
        ASSERT_EQ(out["entries"].size(), c.playing.size());
        for (std::size_t i = 0; i < c.playing.size(); ++i) {
            EXPECT_EQ(out["entries"][i]["snapshot"]["isPlaying"], c.playing[i]);
            EXPECT_EQ(out["entries"][i]["snapshot"]["bpm"], 150);
        }
        // Two entries occur just in the case that ends after 600 seconds, so the second is dated
        // 00:00:00 plus ten minutes.
        if (c.playing.size() == 2) {
            EXPECT_EQ(out["entries"][1]["date"], "2026-01-01T00:10:00.000Z");
        }
    }
}

// A cut-off JSON text stands for a damaged snapshot. The widget shows the sample's 120 and leaves
// the bytes alone, so reading neither repairs nor deletes what it can't decode.
TEST_F(CommandLineTest, UndecodableBytesFallBackToTheSampleAndStayStored) {
    appOK({"set", "metronome.widget.snapshot", "--data", "{\"bpm\":"});
    const Json out = timeline();
    EXPECT_EQ(out["entries"][0]["snapshot"]["bpm"], 120);
    // Data that is readable text comes back under value. Bytes that are not valid text come back
    // under base64 instead, as the raw value test shows.
    const Json stored = Json::parse(app({"get", "metronome.widget.snapshot"}).out);
    EXPECT_EQ(stored, Json::parse(R"({"key":"metronome.widget.snapshot","type":"data","value":"{\"bpm\":"})"));
}

// The two requests draw on different sources. A snapshot shows what is stored even with --preview,
// a placeholder shows the sample, and neither plans a later reload. The stored tempo is 61 so that
// it can't be mistaken for the sample's 120.
TEST_F(CommandLineTest, SnapshotAndPlaceholderRequestsHaveNoPolicy) {
    appOK({"publish", "--bpm", "61", "--now", now});
    for (const char* request : {"snapshot", "placeholder"}) {
        const Json out = timeline({"--request", request, "--family", "systemMedium", "--preview"});
        EXPECT_EQ(out["request"], request);
        EXPECT_EQ(out["family"], "systemMedium");
        EXPECT_TRUE(out["policy"].is_null());
        ASSERT_EQ(out["entries"].size(), 1u);
        // The conversion to std::string makes this compare text; two plain character pointers
        // would be compared by address.
        EXPECT_EQ(out["entries"][0]["snapshot"]["bpm"], std::string(request) == "snapshot" ? 61 : 120);
    }
}

// A publish is a merge into the stored snapshot. The second call names just the stop and the time,
// and the tempo, time signature, preset count and active preset must all survive it.
TEST_F(CommandLineTest, PublishKeepsWhatItIsNotTold) {
    appOK({"publish", "--bpm", "70", "--time-signature", "6/8", "--active-preset",
           "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa2", "--total-presets", "12", "--now", now});
    // Uses app and not appOK because publish prints the resulting snapshot, which is examined
    // below.
    const auto result = app({"publish", "--stopped", "--now", "2026-01-01T00:00:05Z"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json snapshot = Json::parse(result.out);
    EXPECT_EQ(snapshot["bpm"], 70);
    EXPECT_EQ(snapshot["timeSignatureTop"], 6);
    EXPECT_EQ(snapshot["timeSignatureBottom"], 8);
    EXPECT_EQ(snapshot["totalPresetCount"], 12);
    // Given in lower case above and stored in upper case: the id is normalised on the way in.
    EXPECT_EQ(snapshot["activePresetID"], "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2");
    EXPECT_EQ(snapshot["isPlaying"], false);
    // The base of 788918400 seconds since 2001-01-01 plus the five seconds in --now.
    EXPECT_EQ(snapshot["updatedAt"], 788918405);

    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file. The app process started next would otherwise risk reading an incomplete
    // file.
    std::ofstream(dir / "presets.json") << R"([{"id":"BBBBBBBB-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":"Solo",)"
                                           R"("bpm":60,"timeSignatureTop":5,"timeSignatureBottom":4,)"
                                           R"("subdivisionImageName":"Subdivisions/4_2","accents":[2,1,1,1,1]}])";
    appOK({"publish", "--presets", (dir / "presets.json").string(), "--active-preset", "none"});
    // Two parses are needed: get prints an object about the key, and its value is a string that
    // holds the snapshot's own JSON.
    const Json stored =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(stored["presets"].size(), 1u);
    EXPECT_EQ(stored["presets"][0]["displayName"], "Solo");
    // Clearing the active preset leaves the key out altogether; it isn't stored as null.
    EXPECT_FALSE(stored.contains("activePresetID"));
}

// One key of each type goes through the store and comes back with its type and exact value. The
// inputs sit at the edges: a zero byte, a fraction of a second, not-a-number, the smallest 64-bit
// integer and an empty string.
TEST_F(CommandLineTest, RawValuesPrintWithTheirTypes) {
    // The length is given because the second byte is zero, and without it the string would end
    // after the first. The three bytes FF 00 01 become /wAB in base64, which the dump must show
    // since they are not text.
    std::ofstream(dir / "bytes.bin", std::ios::binary) << std::string("\xFF\x00\x01", 3);
    appOK({"set", "d", "--data-file", (dir / "bytes.bin").string()});
    appOK({"set", "t", "--date", "2026-01-01T00:00:00.5Z"});
    // JSON has no number for this, so the dump prints it as the string "nan" while the type stays
    // real.
    appOK({"set", "r", "--real", "nan"});
    // Its magnitude is one more than the largest positive 64-bit integer, so code that reads the
    // digits first and negates afterwards can't represent it.
    appOK({"set", "i", "--integer", "-9223372036854775808"});
    appOK({"set", "b", "--bool", "true"});
    appOK({"set", "s", "--string", ""});
    // The dump comes out sorted by key although the keys were set in another order, which lets one
    // comparison cover the whole store.
    const Json all = Json::parse(dump());
    EXPECT_EQ(all, Json::parse(R"([
        {"key":"b","type":"bool","value":true},
        {"key":"d","type":"data","base64":"/wAB"},
        {"key":"i","type":"integer","value":-9223372036854775808},
        {"key":"r","type":"real","value":"nan"},
        {"key":"s","type":"string","value":""},
        {"key":"t","type":"date","value":"2026-01-01T00:00:00.500Z"}])"));
    appOK({"remove", "d"});
    // Asking for a missing key is not a failure: the answer has the type absent and no value.
    EXPECT_EQ(Json::parse(app({"get", "d"}).out), Json::parse(R"({"key":"d","type":"absent"})"));
}

// Real values are stored first, so that a refused command has something it could damage. The
// arguments must be judged before the first write for the comparison of dumps to hold.
TEST_F(CommandLineTest, BadArgumentsAreOneLineExitTwoAndTouchNothing) {
    appOK({"publish", "--bpm", "88", "--now", now});
    appOK({"heartbeat", "--at", now});
    const std::string before = dump();
    // The cases cover different kinds of refusal: a fraction where a whole number belongs, a
    // number beyond 64 bits, half a time signature, a malformed id, a missing file, options that
    // exclude each other, a day that February does not have, a value not given, and an unknown
    // command.
    const std::vector<std::vector<std::string>> appCases = {
        {"publish", "--bpm", "1.5"},
        {"publish", "--bpm", "99999999999999999999"},
        {"publish", "--time-signature", "4"},
        {"publish", "--active-preset", "nope"},
        {"publish", "--presets", (dir / "missing.json").string()},
        {"publish", "--playing", "--stopped"},
        {"publish", "--ends-at", "tomorrow"},
        {"publish", "--now", "yesterday"},
        {"heartbeat", "--at", "2026-02-30T00:00:00Z"},
        {"onboarding", "maybe"},
        {"set", "k"},
        {"set", "k", "--integer", "1", "--string", "x"},
        {"set", "k", "--bool", "yes"},
        {"set", "k", "--real", "x"},
        {"frobnicate"},
    };
    for (const auto& args : appCases) {
        // The last case is a single word, hence the size check before the second one is read.
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        expectUsageError(app(args));
    }
    // This file is well-formed JSON, but its preset has a malformed id and lacks the other fields,
    // so the refusal comes from checking the contents and not from the JSON parser.
    std::ofstream(dir / "bad.json") << R"([{"id":"x"}])";
    expectUsageError(app({"publish", "--presets", (dir / "bad.json").string()}));
    // One comparison at the end covers the whole list, because a write by any of the refused
    // commands would still be visible here.
    EXPECT_EQ(dump(), before);

    // The family systemLarge exists, but this widget does not offer it, while huge is no family at
    // all; both are refused the same way. The last case is an empty list, so the program gets just
    // its store option and no command.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"timeline", "NoSuchWidget"},
                                               {"timeline", "MetronomeControlWidget", "--family", "systemLarge"},
                                               {"timeline", "MetronomeControlWidget", "--family", "huge"},
                                               {"timeline", "MetronomeControlWidget", "--request", "everything"},
                                               {"timeline", "MetronomeControlWidget", "--now", "soon"},
                                               {"timeline"},
                                               {}}) {
        expectUsageError(widgets(args));
    }
}

// The store is written through the option and read through the environment. The same tempo on both
// sides shows that the two ways lead to one folder.
TEST_F(CommandLineTest, StoreFolderComesFromTheEnvironment) {
    appOK({"publish", "--bpm", "77", "--now", now});
    // Built by hand because base would add --store, and then the variable alone would not be what
    // picks the folder.
    const auto result = runProcess({WIDGETS_BINARY, "timeline", "MetronomeControlWidget", "--now", now},
                                   {"METRONOME_APP_GROUP_DIR=" + dir.path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["entries"][0]["snapshot"]["bpm"], 77);
}

// Reading and writing treat a broken store differently. The widget must still draw something, so
// it falls back to the sample and exits with 0; the app must not claim a write that did not
// happen, so it fails.
TEST_F(CommandLineTest, AStoreThatCannotBeOpenedReadsAsNothingStored) {
    std::ofstream(dir / "group.com.brisklet.metronome.sqlite") << "this is not a database";
    // The helper also checks for exit code 0, so falling back here is a success and not a reported
    // error.
    const Json out = timeline();
    EXPECT_EQ(out["entries"][0]["snapshot"]["bpm"], 120);
    // The app says it could not write, and the file is left as it was.
    EXPECT_EQ(app({"publish", "--bpm", "90"}).exitCode, 1);
    std::ifstream in(dir / "group.com.brisklet.metronome.sqlite");
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration. The second iterator is default-built and marks the end of the stream.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "this is not a database");
}

// Help needs no store, so the binaries are started bare. The search for one option name checks
// that the options are listed without tying the test to the wording.
TEST_F(CommandLineTest, HelpExplainsAndSucceeds) {
    for (const char* binary : {WIDGETS_BINARY, APP_BINARY}) {
        const auto result = runProcess({binary, "--help"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find("--store"), std::string::npos);
    }
    // Help after a subcommand is about that subcommand, so it must name an option of timeline.
    const auto result = runProcess({WIDGETS_BINARY, "timeline", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("--family"), std::string::npos);
}

TEST_F(CommandLineTest, VersionsArePrinted) {
    // The first element is written out as a pair, which fixes the type for the list; the second
    // can then be a plain braced pair.
    for (const auto& [binary, name] : {std::pair{WIDGETS_BINARY, "metronome-widgets"}, {APP_BINARY, "metronome-app"}}) {
        const auto result = runProcess({binary, "--version"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The whole output is compared, so a script may rely on a single line with the name, a
        // space and the version.
        EXPECT_EQ(result.out, std::string(name) + " " + METRONOME_VERSION + "\n");
        EXPECT_EQ(result.err, "");
    }
}

// The message quotes the command as far as it was typed and points to the nearest help. A slip
// inside a group, such as activity rendr, is named with its group and sends the reader to activity
// --help and not to the general help.
TEST_F(CommandLineTest, AMistypedCommandIsNamed) {
    appOK({"publish", "--bpm", "88", "--now", now});
    const std::string before = dump();
    // The text in said is the complete line without its line break, and it is also used to label a
    // failing case.
    struct Case {
        const char* binary;
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        {WIDGETS_BINARY,
         {"rendr", "MetronomeControlWidget"},
         "metronome-widgets: error: unknown command \"rendr\" (see --help)"},
        {WIDGETS_BINARY,
         {"activity", "rendr"},
         "metronome-widgets: error: unknown command \"activity rendr\" (see activity --help)"},
        {WIDGETS_BINARY, {"--frobnicate"}, "metronome-widgets: error: unknown option \"--frobnicate\" (see --help)"},
        {APP_BINARY, {"publsh", "--bpm", "90"}, "metronome-app: error: unknown command \"publsh\" (see --help)"},
        {APP_BINARY,
         {"practice", "stat"},
         "metronome-app: error: unknown command \"practice stat\" (see practice --help)"},
        // Nothing at all is still what it was.
        {APP_BINARY, {}, "metronome-app: error: A subcommand is required (see --help)"},
    };
    for (const auto& c : cases) {
        // The store option is included so that these mistakes are made with a real store within
        // reach; the dump at the end shows that it was left alone.
        std::vector<std::string> args = base(c.binary);
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runProcess(args);
        SCOPED_TRACE(c.said);
        expectUsageError(result);
        EXPECT_EQ(result.err, c.said + "\n");
    }
    EXPECT_EQ(dump(), before);
}

// Three variables redirect where the host finds its resources, its renderer and its HTTP server. A
// wrong path must be reported as a failed run with exit code 1, unlike bad arguments, which give
// 2.
TEST_F(CommandLineTest, TheEnvironmentNamesOtherModulesAndResources) {
    const std::vector<std::string> render = {"render", "MetronomeControlWidget", "--family", "systemSmall",
                                             "--out",  (dir / "x.png").string()};
    struct Case {
        std::vector<std::string> args;
        std::string environment;
        int exitCode;
        std::string said;
    };
    // The first case names the proper resources and succeeds, which shows that the variable is not
    // refused as such. The serve case comes back because the server can't be loaded; a server that
    // started would keep running.
    const std::vector<Case> cases = {
        {render, "METRONOME_RESOURCES_DIR=" RESOURCES_DIR, 0, ""},
        {render, "METRONOME_RESOURCES_DIR=" + (dir / "nowhere").string(), 1, "no resources in"},
        {render, "WIDGET_RENDER_MODULE=" + (dir / "nothing.so").string(), 1, "cannot load the renderer"},
        {{"widgets"}, "METRONOME_RESOURCES_DIR=" + (dir / "nowhere").string(), 1, "no resources in"},
        {{"serve", "--port", "0"},
         "WIDGET_HTTP_MODULE=" + (dir / "nothing.so").string(),
         1,
         "cannot load the HTTP server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        // The cases share one output path, and the first one succeeds. Its picture has to go
        // before the next case, or the check that a failure draws nothing would find the old file.
        // Removing a file that is not there is not an error.
        std::filesystem::remove(dir / "x.png");
        auto args = base(WIDGETS_BINARY);
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runProcess(args, {c.environment});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // The checks below describe a failure's message and its missing picture, so the successful
        // case ends here.
        if (c.exitCode == 0) continue;
        // A failure is one line naming what is missing, and draws nothing.
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        // The search above has already shown that the text isn't empty, so size() - 1 can't wrap
        // round here.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    }
}

// The intent is looked up by its type, so the order of the list is free to change while its length
// of ten is not. The defaults matter to callers: a delta left out means 1, and the second
// parameter defaults to an empty string.
TEST_F(CommandLineTest, IntentsAreListedWithTheirParameters) {
    const auto result = widgets({"intents"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json list = Json::parse(result.out);
    ASSERT_EQ(list.size(), 10u);
    const auto adjust = std::find_if(list.begin(), list.end(),
                                     [](const Json& i) { return i["type"] == "AdjustBPMMetronomeWidgetIntent"; });
    // Must stop the test, since the lines below dereference the iterator.
    ASSERT_NE(adjust, list.end());
    EXPECT_EQ((*adjust)["title"], "Adjust Tempo");
    EXPECT_EQ((*adjust)["openAppWhenRun"], false);
    EXPECT_EQ((*adjust)["isDiscoverable"], false);
    EXPECT_EQ((*adjust)["parameters"][0]["name"], "delta");
    EXPECT_EQ((*adjust)["parameters"][0]["default"], 1);
    EXPECT_EQ((*adjust)["parameters"][1]["default"], "");
}

// An intent is a read, a change and a write of the stored snapshot in one process. From 120 a
// delta of 1 gives 121, then -2 gives 119, so the second run builds on what the first one stored.
TEST_F(CommandLineTest, AnIntentRunsAgainstTheStore) {
    appOK({"publish", "--bpm", "120", "--now", now});
    // The time is nine seconds after the publish, which shows up as 788918409 in updatedAt. The
    // output echoes the parameters with their types and lists the widget kinds to reload.
    const auto result = widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "1", "--subplace",
                                 "widget_homescreen_simple_play_medium", "--now", "2026-01-01T00:00:09Z"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out), Json::parse(R"({"intent":"AdjustBPMMetronomeWidgetIntent",
        "parameters":{"delta":1,"subplace":"widget_homescreen_simple_play_medium"},"opensApp":false,
        "reloads":["MetronomeControlWidget","MetronomeLockScreenWidget"]})"));
    const Json snapshot =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(snapshot["bpm"], 121);
    EXPECT_EQ(snapshot["updatedAt"], 788918409);
    // Where the tap came from is kept under a key of its own, beside the snapshot and not inside
    // it.
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.bpmSubplace"}).out)["value"],
              "widget_homescreen_simple_play_medium");

    // The negative delta, and the --NAME=VALUE form.
    ASSERT_EQ(widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta=-2"}).exitCode, 0);
    const Json after =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(after["bpm"], 119);
}

// An intent that opens the app leaves its action in the store for the app to collect. The preset
// id here is not a valid one, so the action becomes opening the preset list and no preset is
// named. No widget is reloaded, because nothing a widget shows has changed.
TEST_F(CommandLineTest, PendingActionsReachTheApp) {
    const auto result = widgets({"intent", "PlayPresetMetronomeWidgetOpenAppIntent", "--presetID", "not-a-uuid",
                                 "--subplace", "widget_homescreen_preset_play_medium"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["opensApp"], true);
    EXPECT_EQ(Json::parse(result.out)["reloads"], Json::array());
    const Json expected =
        Json::parse(R"({"action":{"openPresets":{}},"subplace":"widget_homescreen_preset_play_medium"})");
    // The first call looks without taking, the second takes, and the third finds nothing left. The
    // order is the test: without --keep an action is delivered once.
    EXPECT_EQ(Json::parse(app({"pending", "--keep"}).out), expected);
    EXPECT_EQ(Json::parse(app({"pending"}).out), expected);
    EXPECT_EQ(Json::parse(app({"pending"}).out), Json::parse(R"({"action":null,"subplace":null})"));
}

// Parameters are checked against the named intent before it runs: unknown names, missing values,
// values of the wrong type or size, and stray words are all refused. The link cases belong here
// too, as links have a fixed set of hosts and need a subplace.
TEST_F(CommandLineTest, BadIntentRequestsPerformNothing) {
    appOK({"publish", "--bpm", "120", "--now", now});
    const std::string before = dump();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"intent", "NoSuchIntent"},
             {"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "one"},
             {"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "99999999999999999999"},
             {"intent", "AdjustBPMMetronomeWidgetIntent", "--tempo", "1"},
             {"intent", "AdjustBPMMetronomeWidgetIntent", "--delta"},
             {"intent", "AdjustBPMMetronomeWidgetIntent", "stray"},
             {"intent", "ToggleMetronomeLiveActivityIntent", "--subplace", "x"},
             {"link", "--host", "elsewhere", "--subplace", "s"},
             {"link", "--host", "main", "--subplace", "s", "--preset", "nope"},
             {"link", "--host", "main"},
         }) {
        // Each case has at least two words, so the second can be read without a size check.
        SCOPED_TRACE(args[0] + " " + args[1]);
        expectUsageError(widgets(args));
    }
    EXPECT_EQ(dump(), before);
}

// A link is put together from checked parts: the preset id is written in upper case, and a space
// in the subplace becomes %20, so that the result is a valid URL.
TEST_F(CommandLineTest, LinksArePrinted) {
    const auto result = widgets({"link", "--host", "main", "--subplace", "widget_homescreen_preset_play_large",
                                 "--preset", "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "metronome://main?subplace=widget_homescreen_preset_play_large&preset=AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1\n");
    EXPECT_EQ(widgets({"link", "--host", "presets", "--subplace", "a b"}).out, "metronome://presets?subplace=a%20b\n");
}

// The tempo-change notification crosses from the host to a listening app process.
TEST_F(CommandLineTest, TheAppHearsTheTempoChange) {
    // The notification travels over the D-Bus session bus. A machine without one, such as a bare
    // build server, can't run this test, so it is skipped and not failed.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
    appOK({"publish", "--bpm", "120", "--now", now});
    // Two pipes, because the listener's two streams mean different things: standard error says
    // when it is ready, and standard output carries the names it hears.
    int outPipe[2], errPipe[2];
    ASSERT_EQ(pipe(outPipe), 0);
    ASSERT_EQ(pipe(errPipe), 0);
    // Done by hand and not through runProcess, because the test has to act while the listener is
    // still running.
    const pid_t listener = fork();
    if (listener == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // The listener ends by itself after two notifications, and the timeout of 20 keeps it from
        // waiting for good if one is lost. The closing null pointer is cast because a variadic
        // call does not convert it to the pointer type.
        execl(APP_BINARY, APP_BINARY, "listen", "--count", "2", "--timeout", "20", static_cast<char*>(nullptr));
        // Reached just when the program could not be started. _exit leaves at once, so the child
        // does not go on as a second copy of the test runner or flush buffers it shares with the
        // parent.
        _exit(127);
    }
    // The parent must give up its copies of the write ends. A pipe reports its end only when no
    // writer is left, so with these open the read below would wait for ever if the listener died
    // early.
    close(outPipe[1]);
    close(errPipe[1]);
    // Wait until the listener says it is subscribed.
    std::string said;
    // Read one byte at a time, so the loop can stop right at the line break. It also stops when
    // the pipe ends, and the check after it then fails instead of hanging. The wait is needed
    // because a signal sent before the subscription is not delivered later.
    char c;
    while (said.find('\n') == std::string::npos && read(errPipe[0], &c, 1) == 1) said += c;
    ASSERT_NE(said.find("listening"), std::string::npos) << said;
    // Two runs, to match the --count 2 the listener was started with; with fewer it would sit
    // until its timeout.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "1"}).exitCode, 0);
    }
    // The output is read before the process is waited for. The other way round, a child blocked on
    // a full pipe and a parent blocked on the child could wait for each other.
    const std::string heard = readAll(outPipe[0]);
    int status = 0;
    waitpid(listener, &status, 0);
    close(outPipe[0]);
    close(errPipe[0]);
    EXPECT_EQ(heard, "com.brisklet.metronome.widget.bpmChanged\ncom.brisklet.metronome.widget.bpmChanged\n");
    // The exit code has a meaning only if the process ended normally and not by a signal, so that
    // is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Without --family each kind picks its own default, and the output says which. The lock screen
// widget accepts one family here, so its row names the same one twice.
TEST_F(CommandLineTest, EveryKindAnswersInItsFamilies) {
    const struct {
        const char* kind;
        const char* family;
        const char* otherFamily;
    } kinds[] = {
        {"MetronomeControlWidget", "systemSmall", "systemMedium"},
        {"MetronomePresetsWidget", "systemMedium", "systemLarge"},
        {"MetronomePracticeWidget", "systemSmall", "accessoryRectangular"},
        {"MetronomeLockScreenWidget", "accessoryCircular", "accessoryCircular"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // No --family on purpose, so that the family printed is the widget's own choice.
        const auto result = widgets({"timeline", k.kind, "--now", now});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Json::parse(result.out)["family"], k.family);
        EXPECT_EQ(widgets({"timeline", k.kind, "--family", k.otherFamily, "--now", now}).exitCode, 0);
    }
    expectUsageError(widgets({"timeline", "MetronomePresetsWidget", "--family", "systemSmall"}));
    expectUsageError(widgets({"timeline", "MetronomeLockScreenWidget", "--family", "systemSmall"}));

    // With no presets stored, the timeline honestly shows an empty list, while the snapshot
    // request, which the gallery uses, prefers three samples. The flag in the entry tells the two
    // apart.
    const Json presets = Json::parse(widgets({"timeline", "MetronomePresetsWidget", "--now", now}).out);
    EXPECT_EQ(presets["entries"][0]["prefersSampleForEmpty"], false);
    EXPECT_EQ(presets["entries"][0]["snapshot"]["presets"], Json::array());
    const Json gallery =
        Json::parse(widgets({"timeline", "MetronomePresetsWidget", "--request", "snapshot", "--now", now}).out);
    EXPECT_EQ(gallery["entries"][0]["prefersSampleForEmpty"], true);
    EXPECT_EQ(gallery["entries"][0]["snapshot"]["presets"].size(), 3u);
}

// A practice day is a day in the viewer's zone. Monday 2 June begins at 22:00 UTC on Sunday in
// Berlin (two hours ahead), at 03:00 UTC in São Paulo (three behind) and at 15:00 UTC on Sunday in
// Tokyo (nine ahead).
TEST_F(CommandLineTest, PracticeFollowsTheTimeZone) {
    appOK({"stats", "set", "2025-06-02=1800", "2025-06-04=600"});
    const struct {
        const char* zone;
        const char* firstDay;
    } zones[] = {
        {"UTC", "2025-06-02T00:00:00.000Z"},
        {"Europe/Berlin", "2025-06-01T22:00:00.000Z"},
        {"America/Sao_Paulo", "2025-06-02T03:00:00.000Z"},
        {"Asia/Tokyo", "2025-06-01T15:00:00.000Z"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        // Noon UTC falls on Wednesday 4 June in each of the four zones, so today is the third day
        // of the week throughout. The total is 1800 + 600 = 2400 seconds whatever the zone.
        const auto result =
            widgets({"timeline", "MetronomePracticeWidget", "--now", "2025-06-04T12:00:00Z", "--time-zone", z.zone});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json out = Json::parse(result.out);
        EXPECT_EQ(out["policy"], Json::parse(R"({"type":"atEnd"})"));
        ASSERT_EQ(out["entries"].size(), 8u);
        const Json& summary = out["entries"][0]["summary"];
        EXPECT_EQ(summary["totalSeconds"], 2400);
        EXPECT_EQ(summary["days"][0]["date"], z.firstDay);
        EXPECT_EQ(summary["days"][0]["seconds"], 1800);
        EXPECT_EQ(summary["days"][2]["isToday"], true);
    }
    // An unknown zone is refused; falling back to another one would silently move the practice to
    // other days.
    expectUsageError(widgets({"timeline", "MetronomePracticeWidget", "--time-zone", "Nowhere/Special"}));
}

// A week across a day the zone skipped starts on its Monday, and the skipped day is not shown
// (nor counted) twice.
TEST_F(CommandLineTest, APracticeWeekAcrossASkippedDay) {
    // Both islands jumped from ten hours behind UTC to fourteen ahead and lost a calendar day:
    // Kiritimati 31 December 1994, Apia 30 December 2011. Stepping by 24 hours or by a fixed
    // offset would show a wrong or doubled day.
    appOK({"stats", "set", "1994-12-26=60", "1995-01-01=30", "2011-12-31=600"});
    const auto kiritimati = widgets(
        {"timeline", "MetronomePracticeWidget", "--now", "1994-12-31T12:00:00Z", "--time-zone", "Pacific/Kiritimati"});
    ASSERT_EQ(kiritimati.exitCode, 0) << kiritimati.err;
    const Json week = Json::parse(kiritimati.out)["entries"][0]["summary"];
    // Midnight on Monday 26 December, still at ten hours behind UTC. The current time of 12:00 UTC
    // is already 02:00 on Sunday 1 January at the new offset, so the week has six days and today
    // is the last, at index 5. The total is 60 + 30 = 90.
    EXPECT_EQ(week["days"][0]["date"], "1994-12-26T10:00:00.000Z");
    EXPECT_EQ(week["days"].size(), 6u);
    EXPECT_EQ(week["days"][5]["isToday"], true);
    EXPECT_EQ(week["totalSeconds"], 90);

    const auto apia = widgets(
        {"timeline", "MetronomePracticeWidget", "--now", "2011-12-31T00:00:00Z", "--time-zone", "Pacific/Apia"});
    ASSERT_EQ(apia.exitCode, 0) << apia.err;
    // The entries are kept whole because their dates are compared below. These are UTC texts of
    // one fixed layout, so comparing them as text orders them by time, and a strict comparison
    // also rules out a midnight listed twice.
    const Json entries = Json::parse(apia.out)["entries"];
    const Json& apiaWeek = entries[0]["summary"];
    EXPECT_EQ(apiaWeek["days"][0]["date"], "2011-12-26T10:00:00.000Z");
    EXPECT_EQ(apiaWeek["days"].size(), 6u);
    EXPECT_EQ(apiaWeek["totalSeconds"], 600);
    // The midnights that follow are each one once.
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1]["date"], entries[i]["date"]);
}

// Starting a run stores just when it began; stopping works out the seconds, splits them at local
// midnight, adds them to the days and removes the live keys. Until then the widget adds the
// running time itself, without writing it.
TEST_F(CommandLineTest, TheAppFoldsAPracticeRunIntoTheStatistics) {
    appOK({"stats", "set", "2025-06-02=100"});
    appOK({"practice", "start", "--at", "2025-06-02T23:59:30Z", "--time-zone", "UTC"});
    // While the run is live the widget projects it.
    const Json live = Json::parse(
        widgets({"timeline", "MetronomePracticeWidget", "--now", "2025-06-03T00:00:20Z", "--time-zone", "UTC"}).out);
    EXPECT_EQ(live["entries"].size(), 31u);
    // The 100 seconds already stored, 30 from 23:59:30 to midnight, and 20 of the new day. The sum
    // runs across midnight because both days are in the same week.
    EXPECT_EQ(live["entries"][0]["summary"]["totalSeconds"], 100 + 30 + 20);
    appOK({"practice", "stop", "--at", "2025-06-03T00:00:45Z", "--time-zone", "UTC"});
    // The 75 seconds of the run are divided, not booked on the day it began: 100 + 30 = 130 for 2
    // June and 45 for 3 June.
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceStats"}).out)["value"],
              R"({"2025-06-02":130,"2025-06-03":45})");
    // Both live keys have to go, or the widget would count the finished run a second time on top
    // of the statistics.
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceLiveStartedAt"}).out)["type"], "absent");
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceLiveHeartbeatAt"}).out)["type"], "absent");

    // A start stored as an integer counts, as it does for the widget.
    appOK({"set", "metronome.widget.practiceLiveStartedAt", "--integer", "1748995200"}); // 2025-06-04T00:00:00Z
    // The integer start counts seconds from 1970, unlike updatedAt in the snapshot, which counts
    // from 2001. One minute later the stop adds a third day with 60 seconds, and the two days
    // before it keep their values.
    appOK({"practice", "stop", "--at", "2025-06-04T00:01:00Z", "--time-zone", "UTC"});
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceStats"}).out)["value"],
              R"({"2025-06-02":130,"2025-06-03":45,"2025-06-04":60})");

    // Statistics it cannot read are not overwritten.
    appOK({"set", "metronome.widget.practiceStats", "--data", "[1,2]"});
    // The stored [1,2] is valid JSON but no map from days to seconds. Starting still works, as
    // that does not need the statistics; the stop does, and it fails with exit code 1 and leaves
    // the unreadable value in place.
    appOK({"practice", "start", "--at", "2025-06-03T10:00:00Z"});
    EXPECT_EQ(app({"practice", "stop", "--at", "2025-06-03T10:10:00Z"}).exitCode, 1);
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceStats"}).out)["value"], "[1,2]");
    expectUsageError(app({"stats", "set", "nonsense"}));
    expectUsageError(app({"stats", "set", "2025-06-02=1.5"}));
}

// The list keeps the order of the bundle: four widgets, then the Live Activity, which has just its
// type and none of a widget's fields.
TEST_F(CommandLineTest, TheBundleIsListed) {
    const Json bundle = Json::parse(widgets({"widgets"}).out);
    ASSERT_EQ(bundle.size(), 5u);
    EXPECT_EQ(bundle[2]["kind"], "MetronomePracticeWidget");
    EXPECT_EQ(bundle[2]["families"], Json::parse(R"(["systemSmall","systemMedium","accessoryRectangular"])"));
    EXPECT_EQ(bundle[3]["contentMarginsDisabled"], false);
    EXPECT_EQ(bundle[0]["displayName"]["key"], "MetronomeControlWidget.gallery.displayName");
    EXPECT_EQ(bundle[0]["displayName"]["table"], "MetronomeControlWidget");
    EXPECT_FALSE(bundle[0]["displayName"]["text"].get<std::string>().empty());
    // A text equal to its key would mean that the lookup in the string table had found nothing.
    EXPECT_NE(bundle[0]["displayName"]["text"], bundle[0]["displayName"]["key"]);
    EXPECT_EQ(bundle[4], Json::parse(R"({"activity":"MetronomeActivityAttributes"})"));
}

// The output gives a state twice: as decoded, and as displayed once staleness is applied. A stale
// activity may no longer claim to be playing, so the displayed copy is stopped and has lost its
// running start, while the decoded one stays as given.
TEST_F(CommandLineTest, ActivityStatesDecodeAndAdjust) {
    const std::string playing =
        R"({"bpm":120,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,)"
        R"("accents":["hardDownbeat"],"dailyTotalStart":788918400,"dailyTotalFrozenSeconds":60000})";
    const auto result = widgets({"activity", "state", "--json", playing, "--stale"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    EXPECT_EQ(out["state"], Json::parse(playing));
    EXPECT_EQ(out["displayed"]["isPlaying"], false);
    EXPECT_FALSE(out["displayed"].contains("dailyTotalStart"));
    // 60000 seconds are 16 hours 40 minutes, beyond what the frozen text writes out. The stale
    // timer spans the same amount from the reference date of 2001 and is paused at its end, so it
    // stands still.
    EXPECT_EQ(out["frozenText"], ">16h");
    EXPECT_TRUE(out["spokenText"].is_null());
    EXPECT_EQ(out["timer"], Json::parse(R"({"start":"2001-01-01T00:00:00.000Z","end":"2001-01-01T16:40:00.000Z",
                                           "pauseTime":"2001-01-01T16:40:00.000Z"})"));
    const Json fresh = Json::parse(widgets({"activity", "state", "--json", playing}).out);
    // Not stale, so the timer runs from the real start, 788918400 seconds after 2001, and has no
    // pause.
    EXPECT_EQ(fresh["timer"]["start"], "2026-01-01T00:00:00.000Z");
    EXPECT_TRUE(fresh["timer"]["pauseTime"].is_null());

    std::ofstream(dir / "state.json") << R"({"bpm":1,"isPlaying":false,"timeSignatureTop":3,"timeSignatureBottom":4,)"
                                         R"("accents":[],"dailyTotalFrozenSeconds":-9223372036854775808})";
    // The smallest 64-bit integer has no positive counterpart, so simple negation or subtraction
    // would overflow. The command must still give both texts.
    const Json extreme = Json::parse(widgets({"activity", "state", "--file", (dir / "state.json").string()}).out);
    EXPECT_EQ(extreme["frozenText"], ">16h");
    EXPECT_EQ(extreme["spokenText"], "00:00");

    const auto bad = widgets({"activity", "state", "--json", R"({"bpm":1,"accents":["loud"]})"});
    // A state that can't be decoded is a failed run and not a usage error, hence 1 and not 2. The
    // message must name the missing field.
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("isPlaying"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1);
    // Without a state, the one the system keeps: none yet.
    const auto none = widgets({"activity", "state"});
    // SetUp points the state folder into this test's own directory, where no activity has been
    // started. An activity kept on the developer's machine can't reach this check.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no Live Activity is kept"), std::string::npos) << none.err;
}

// Family, mode and appearance are combined in full, because a fault may show in one combination
// alone. Each picture gets a file name of its own, and the scale of 1 makes pixels equal points,
// so the height can be compared directly.
TEST_F(CommandLineTest, WidgetsAreDrawnInEveryModeAndFormat) {
    appOK({"publish", "--bpm", "96", "--time-signature", "7/8", "--now", now});
    for (const char* family : {"systemSmall", "systemMedium"}) {
        for (const char* mode : {"fullColor", "accented", "vibrant"}) {
            for (const char* appearance : {"light", "dark"}) {
                const auto file = dir / (std::string(family) + mode + appearance + ".png");
                const auto result = widgets({"render", "MetronomeControlWidget", "--family", family, "--mode", mode,
                                             "--appearance", appearance, "--scale", "1", "--out", file.string()});
                ASSERT_EQ(result.exitCode, 0) << result.err;
                // A PNG of the family's size: 158 high at one pixel per point.
                std::ifstream in(file, std::ios::binary);
                // The first 24 bytes of a PNG hold its signature and the size: the letters PNG at
                // 1 to 3, the width at 16 to 19 and the height at 20 to 23.
                std::string header(24, '\0');
                in.read(header.data(), 24);
                EXPECT_EQ(header.substr(1, 3), "PNG");
                // The height is stored with its highest byte first, and its two low bytes are
                // enough here. The casts matter: 158 is above 127, and where char is signed it
                // would be read as a negative number.
                const auto height =
                    (static_cast<unsigned char>(header[22]) << 8) | static_cast<unsigned char>(header[23]);
                EXPECT_EQ(height, 158);
            }
        }
    }
    for (const char* extension : {".svg", ".pdf"}) {
        const auto file = dir / (std::string("widget") + extension);
        ASSERT_EQ(
            widgets({"render", "MetronomeControlWidget", "--family", "systemMedium", "--out", file.string()}).exitCode,
            0);
        // A vector file has no fixed size to compare, so the test asks for more than an empty
        // shell.
        EXPECT_GT(std::filesystem::file_size(file), 1000u);
    }
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemLarge", "--out", (dir / "x.png").string()}));
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--mode", "sepia", "--tree"}));
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--entry", "5", "--tree"}));
    // Neither --out nor --tree is given, so the command would have nothing to produce.
    expectUsageError(widgets({"render", "MetronomeControlWidget", "--family", "systemSmall"}));
    // An output the renderer cannot write is a bad argument, refused before anything is drawn.
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--out", (dir / "x.gif").string()}));
}

// Checks positions through the printed frame tree, where the numbers are exact, and not through
// pixels. The size is given so that the expected coordinates don't depend on a default.
TEST_F(CommandLineTest, TheFrameTreeHasTheChromesSizes) {
    const auto result =
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--size", "164x164", "--tree"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json tree = Json::parse(result.out);
    // Somewhere in the tree: the mark, 26 wide, centred at (133, 31).
    std::function<const Json*(const Json&)> findMark = [&](const Json& node) -> const Json* {
        // The mark has no name in the tree, so it is recognised by its shape: the first child of
        // an Offset node, 26 wide. The search goes depth first and returns a pointer into the
        // tree, which must therefore outlive the result.
        if (node.value("kind", "") == "Offset" && node.contains("children") &&
            node["children"][0]["frame"]["w"] == 26) {
            return &node["children"][0];
        }
        if (!node.contains("children")) return nullptr;
        for (const auto& child : node["children"]) {
            if (const auto* found = findMark(child)) return found;
        }
        return nullptr;
    };
    const Json* mark = findMark(tree);
    ASSERT_TRUE(mark);
    // Centred at (133, 31) with a side of 26, so its corner is 13 less each way: x 120, y 18.
    EXPECT_EQ((*mark)["frame"], Json::parse(R"({"x":120,"y":18,"w":26,"h":26})"));
    // The host's frame of the widget's size, then the accent flag of the whole widget, then its URL.
    EXPECT_EQ(tree["kind"], "Frame");
    // The nesting is part of the check: the accent flag sits directly inside the outer frame, and
    // the URL directly inside the node with the flag.
    EXPECT_EQ(tree["children"][0]["accentable"], true);
    EXPECT_EQ(tree["children"][0]["children"][0]["widgetURL"],
              "metronome://main?subplace=widget_homescreen_simple_play_small");
}

// The three searches are nested: the stale marker is looked for inside the rolling node, and the
// text inside the marker. That shows that all three belong to the same number, not just that each
// occurs somewhere.
TEST_F(CommandLineTest, TheTempoRollsAndShowsWhenItIsOutOfDate) {
    appOK({"publish", "--bpm", "132", "--now", now});
    const auto result = widgets({"render", "MetronomeControlWidget", "--family", "systemMedium", "--tree"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::function<const Json*(const Json&, const std::string&)> find = [&](const Json& node,
                                                                           const std::string& key) -> const Json* {
        // A node is tested before its children, so the outermost match wins. The result points
        // into the tree that was passed in.
        if (node.contains(key)) return &node;
        if (node.contains("children"))
            for (const auto& child : node["children"])
                if (const auto* found = find(child, key)) return found;
        return nullptr;
    };
    const Json tree = Json::parse(result.out);
    const Json* rolling = find(tree, "contentTransition");
    ASSERT_TRUE(rolling);
    EXPECT_EQ((*rolling)["contentTransition"]["numericText"], 132.0);
    const Json* stale = find(*rolling, "invalidatable");
    ASSERT_TRUE(stale);
    ASSERT_TRUE(find(*stale, "text"));
    EXPECT_EQ((*find(*stale, "text"))["text"], "132");

    // Options that change just the look are checked for being accepted together; what they look
    // like is not compared.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--mode", "accented", "--tint", "#FF8800"}, {"--pending", "--redacted"}}) {
        std::vector<std::string> args{"render", "MetronomeControlWidget", "--family", "systemSmall", "--scale", "1",
                                      "--out",  (dir / "x.png").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(widgets(args).exitCode, 0) << extra[0];
    }
    // A tint is a hash sign and exactly six hexadecimal digits, so a colour name, four digits,
    // letters beyond F and a form with eight digits are refused.
    for (const char* tint : {"orange", "#FF88", "#GG8800", "#FF880000"}) {
        expectUsageError(
            widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--tint", tint, "--tree"}));
    }
}

// The same points are tapped before and after onboarding. Beforehand the places of the controls
// merely open the app; afterwards they act on the store.
TEST_F(CommandLineTest, TapsReachControlsOnlyAfterOnboarding) {
    appOK({"publish", "--bpm", "120", "--stopped", "--now", now});
    // Returns the parsed answer, and since ASSERT is not allowed in a function that returns a
    // value, a failed tap is noted and its output still parsed. Each call is a new process, so
    // changes pass from one tap to the next through the store.
    const auto tap = [&](const char* at) {
        const auto result =
            widgets({"tap", "MetronomeControlWidget", "--family", "systemMedium", "--at", at, "--now", now});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    };
    const char* const widgetURL = "metronome://main?subplace=widget_homescreen_simple_play_medium";
    EXPECT_EQ(tap("37,115")["action"], "widgetURL");
    EXPECT_EQ(tap("200,115")["action"], "widgetURL");
    // This corner is a link of its own, as the different action shows, although it leads to the
    // same address as the rest of the widget.
    EXPECT_EQ(tap("335,3")["action"], "link");
    EXPECT_EQ(tap("335,3")["url"], widgetURL);

    appOK({"onboarding", "done"});
    // A tap is really performed and not just reported: the stored tempo goes from 120 to 121,
    // which is read back below.
    const Json plus = tap("79,115");
    EXPECT_EQ(plus["action"], "intent");
    EXPECT_EQ(plus["parameters"]["delta"], 1);
    EXPECT_EQ(plus["reloads"], Json::parse(R"(["MetronomeControlWidget","MetronomeLockScreenWidget"])"));
    const Json stored =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(stored["bpm"], 121);
    // Playback was published as stopped, so the toggle reports that it is now on.
    const Json toggle = tap("200,115");
    EXPECT_EQ(toggle["action"], "toggle");
    EXPECT_EQ(toggle["isOn"], true);
    EXPECT_EQ(toggle["intent"], "TogglePlaybackMetronomeWidgetIntent");
    // A point beside the controls still falls through to the widget's URL after onboarding.
    EXPECT_EQ(tap("40,40")["url"], widgetURL);
    expectUsageError(widgets({"tap", "MetronomeControlWidget", "--family", "systemMedium", "--at", "here"}));
}

// A card contains two targets: the card itself opens its preset in the app, and the button within
// it plays that preset in place. Both must carry the id of the same preset.
TEST_F(CommandLineTest, PresetCardsOpenTheirPresetAndToggleIt) {
    appOK({"publish", "--sample-presets", "--total-presets", "12", "--now", now});
    appOK({"onboarding", "done"});
    const auto tap = [&](const char* at) {
        const auto result =
            widgets({"tap", "MetronomePresetsWidget", "--family", "systemLarge", "--at", at, "--now", now});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    };
    EXPECT_EQ(
        tap("100,150")["url"],
        "metronome://main?subplace=widget_homescreen_preset_play_large&preset=AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    const Json toggle = tap("290,155");
    EXPECT_EQ(toggle["intent"], "TogglePresetPlaybackMetronomeWidgetIntent");
    EXPECT_EQ(toggle["parameters"]["presetID"], "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    // Below the cards the target is the preset list, so the link has another host and no preset
    // id.
    EXPECT_EQ(tap("169,342")["url"], "metronome://presets?subplace=widget_homescreen_preset_play_large");
    const auto more = widgets(
        {"render", "MetronomePresetsWidget", "--family", "systemLarge", "--tree", "--locale", "de", "--now", now});
    // Twelve presets in total with three published leaves nine to announce, in German because of
    // the locale.
    EXPECT_NE(more.out.find("+9 weitere Presets"), std::string::npos);
    expectUsageError(widgets({"render", "MetronomePresetsWidget", "--family", "systemSmall", "--tree"}));
}

// The round lock screen widget has no separate button: a tap at 36,36 on its gauge toggles
// playback. It was published as stopped, so the answer says on.
TEST_F(CommandLineTest, TheLockScreenGaugeTogglesPlayback) {
    appOK({"publish", "--bpm", "120", "--stopped", "--now", now});
    appOK({"onboarding", "done"});
    const auto result =
        widgets({"tap", "MetronomeLockScreenWidget", "--family", "accessoryCircular", "--at", "36,36", "--now", now});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json tap = Json::parse(result.out);
    EXPECT_EQ(tap["intent"], "TogglePlaybackMetronomeWidgetIntent");
    EXPECT_EQ(tap["isOn"], true);
    EXPECT_EQ(widgets({"render", "MetronomeLockScreenWidget", "--family", "accessoryCircular", "--mode", "vibrant",
                       "--out", (dir / "lock.png").string()})
                  .exitCode,
              0);
    expectUsageError(widgets({"render", "MetronomeLockScreenWidget", "--family", "accessoryRectangular", "--tree"}));
}

// 5400 seconds are one hour and thirty minutes. The figure and its caption are read as one
// element, so a screen reader gets one sentence instead of loose pieces.
TEST_F(CommandLineTest, ThePracticeWeekIsDrawnAndSpoken) {
    appOK({"stats", "set", "2026-01-01=5400"});
    const auto spoken = widgets({"accessibility", "MetronomePracticeWidget", "--family", "systemMedium", "--now",
                                 "2026-01-01T12:00:00Z", "--time-zone", "UTC", "--locale", "de_DE"});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.err;
    EXPECT_EQ(Json::parse(spoken.out), Json::parse(R"([{"role":"text","label":"1 h 30 min, Diese Woche geübt"}])"));
    // The three pictures overwrite one file, since just the success of each family is checked.
    for (const char* family : {"systemSmall", "systemMedium", "accessoryRectangular"}) {
        EXPECT_EQ(widgets({"render", "MetronomePracticeWidget", "--family", family, "--scale", "1", "--out",
                           (dir / "practice.png").string()})
                      .exitCode,
                  0)
            << family;
    }
}

// Passing the state with --json makes these commands independent of an activity that the system
// keeps. The value 754 is 12 minutes 34 seconds, which the German text must speak as 12:34.
TEST_F(CommandLineTest, TheLiveActivityIsDrawnTappedAndSpoken) {
    const std::string state = R"({"bpm":128,"isPlaying":true,"timeSignatureTop":7,"timeSignatureBottom":8,)"
                              R"("accents":["beat"],"dailyTotalFrozenSeconds":754})";
    for (const char* presentation : {"lockScreen", "expanded", "compact", "minimal"}) {
        const auto result = widgets({"activity", "render", "--presentation", presentation, "--json", state, "--scale",
                                     "1", "--out", (dir / "activity.png").string()});
        EXPECT_EQ(result.exitCode, 0) << presentation << result.err;
    }
    const auto spoken = widgets({"activity", "accessibility", "--json", state, "--stale", "--locale", "de_DE"});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.err;
    const Json elements = Json::parse(spoken.out);
    EXPECT_EQ(elements[1]["label"], "Heute geübt: 12:34");
    // The controls come after the texts in reading order, so the last element is looked at from
    // the back.
    EXPECT_EQ(elements.back()["role"], "button");
    const auto tap = [&](const char* at) {
        const auto result = widgets({"activity", "tap", "--presentation", "compact", "--json", state, "--at", at});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    };
    EXPECT_EQ(tap("20,18")["url"], "metronome://live-activity");
    expectUsageError(widgets({"activity", "render", "--presentation", "sideways", "--json", state, "--tree"}));
    // The same command without --json has to look for a kept activity. It finds none, which also
    // shows that the renders above did not leave one behind.
    EXPECT_EQ(widgets({"activity", "render", "--tree"}).exitCode, 1) << "no activity kept";
}

// Tempo and time signature are expected first, in reading order. The toggle is found by its role,
// so elements may be added between them without breaking the test.
TEST_F(CommandLineTest, TheWidgetIsReadOut) {
    appOK({"onboarding", "done"});
    appOK({"publish", "--bpm", "88", "--stopped", "--now", now});
    const auto result = widgets(
        {"accessibility", "MetronomeControlWidget", "--family", "systemMedium", "--now", now, "--locale", "de_DE"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json spoken = Json::parse(result.out);
    EXPECT_EQ(spoken[0], Json::parse(R"({"role":"text","label":"88"})"));
    EXPECT_EQ(spoken[1]["label"], "Taktart");
    const auto toggle = std::find_if(spoken.begin(), spoken.end(), [](const Json& e) { return e["role"] == "toggle"; });
    ASSERT_NE(toggle, spoken.end());
    EXPECT_EQ((*toggle)["label"], "Üben");
    // Matches the stopped state published above; the label stays the same and the state is given
    // separately.
    EXPECT_EQ((*toggle)["isOn"], false);
}

namespace {

// Every text node of a frame tree, in drawing order.
void texts(const Json& node, std::vector<const Json*>& out) {
    // Stores pointers into the tree and copies nothing, so the tree must outlive the list. A node
    // comes before its children, and a running timer counts as a text too.
    if (node["kind"] == "Text" || node["kind"] == "TimerText") out.push_back(&node);
    if (node.contains("children"))
        for (const auto& child : node["children"]) texts(child, out);
}

// Gives the first node whose text matches exactly, or null. Callers must test for null before they
// use it.
const Json* textNode(const Json& tree, const std::string& text) {
    std::vector<const Json*> all;
    texts(tree, all);
    for (const auto* node : all)
        if ((*node)["text"] == text) return node;
    return nullptr;
}

} // namespace

// The check command lays out every variant and reports texts that don't fit. Findings go to
// standard output and the summary to standard error, so a clean run leaves standard output empty
// and exits with 0.
TEST_F(CommandLineTest, TheDesignersCheckIsCleanAndSaysWhatItFinds) {
    // Nothing stored, then onboarded with presets: every widget, family, mode, appearance, size
    // up to xxxLarge and language is clean.
    for (int step = 0; step < 2; ++step) {
        // The second round adds presets and finished onboarding to the same store, which brings
        // controls and cards into the layouts. The first round must run before that, while the
        // store is empty.
        if (step == 1) {
            appOK({"onboarding", "done"});
            appOK({"publish", "--sample-presets", "--now", now});
        }
        const auto clean = widgets({"check", "--now", now});
        EXPECT_EQ(clean.exitCode, 0) << clean.out;
        EXPECT_EQ(clean.out, "");
        // The exact number guards against a clean result that comes from laying out fewer variants
        // than intended. A new family, mode, size or language changes it.
        EXPECT_EQ(clean.err, "check: 1344 variants laid out, 0 findings\n");
    }
    // At the largest accessibility size the control widget's texts collide: one JSON object a line.
    const auto found = widgets({"check", "--now", now, "--kind", "MetronomeControlWidget", "--dynamic-type",
                                "accessibility5", "--mode", "fullColor", "--appearance", "light", "--locales", "en"});
    // Findings make the exit code 1, so a script can tell them from a clean run and from bad
    // arguments, which give 2.
    EXPECT_EQ(found.exitCode, 1);
    std::istringstream lines(found.out);
    std::string line;
    int count = 0;
    // Each line is parsed separately, which fails if an object is spread over several lines. The
    // filters given to the command must show in each finding.
    while (std::getline(lines, line)) {
        const Json finding = Json::parse(line);
        EXPECT_EQ(finding["kind"], "MetronomeControlWidget");
        EXPECT_EQ(finding["dynamicType"], "accessibility5");
        EXPECT_TRUE(finding["finding"] == "overlap" || finding["finding"] == "outsideWidget" ||
                    finding["finding"] == "wordBroken")
            << line;
        ++count;
    }
    // Without this, an empty output would skip the loop and pass unnoticed.
    EXPECT_GT(count, 0);
    expectUsageError(widgets({"check", "--dynamic-type", "huge"}));
    // Both ends are real sizes, but the range runs backwards, so it is refused and not treated as
    // empty, which would look like a clean check.
    expectUsageError(widgets({"check", "--dynamic-type", "large..small"}));
    expectUsageError(widgets({"check", "--kind", "MetronomeClockWidget"}));
    expectUsageError(widgets({"check", "--mode", "sepia"}));
}

// The options for drawing apply to commands that print no picture as well. A tap or a reading
// depends on the same layout, so it must accept the same settings.
TEST_F(CommandLineTest, EveryDrawingCommandTakesEveryDrawingOption) {
    appOK({"onboarding", "done"});
    const std::vector<std::string> drawing = {"--tint", "#FF8800", "--redacted", "--pending", "--now", now};
    // Takes its arguments by value, so appending the shared options does not alter the caller's
    // list.
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), drawing.begin(), drawing.end());
        return widgets(args);
    };
    EXPECT_EQ(with({"tap", "MetronomeLockScreenWidget", "--family", "accessoryCircular", "--at", "36,36"}).exitCode, 0);
    EXPECT_EQ(with({"accessibility", "MetronomeControlWidget", "--family", "systemSmall"}).exitCode, 0);
    // The gallery's preview: the practice widget shows its sample week.
    const auto preview = widgets({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--request",
                                  "snapshot", "--preview", "--tree", "--now", now});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    const auto plain = widgets({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--request",
                                "snapshot", "--tree", "--now", now});
    // No practice is stored, so the two trees can differ just through --preview.
    EXPECT_NE(preview.out, plain.out);
    // A picture and its tree at once.
    const auto both = widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--out",
                               (dir / "both.png").string(), "--tree", "--now", now});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "both.png"));
    // The picture goes to its file and the tree to standard output. That the output still parses
    // shows that nothing else was mixed into it.
    EXPECT_EQ(Json::parse(both.out)["kind"], "Frame");
}

// The key identifies the text and must be the same in both languages, while the text itself
// changes. The German request names a region as well, so de_DE has to find the German texts.
TEST_F(CommandLineTest, TheGalleryTextsFollowTheLocale) {
    const auto english = widgets({"widgets", "--locale", "en"});
    const auto german = widgets({"widgets", "--locale", "de_DE"});
    ASSERT_EQ(german.exitCode, 0) << german.err;
    const Json en = Json::parse(english.out), de = Json::parse(german.out);
    EXPECT_EQ(de[0]["displayName"]["key"], en[0]["displayName"]["key"]);
    EXPECT_NE(de[0]["displayName"]["text"], en[0]["displayName"]["text"]);
}

// The tree reports the lines, scale and truncation that each text was drawn with, so wrapping and
// shrinking can be checked without looking at pixels.
TEST_F(CommandLineTest, TextsAreDrawnAsTheTreeSaysTheyAre) {
    // The practice total's unit stays on its one line, in both languages.
    for (const char* locale : {"en", "de_DE"}) {
        const auto result = widgets({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--tree", "--now",
                                     now, "--locale", locale});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json tree = Json::parse(result.out);
        std::vector<const Json*> all;
        texts(tree, all);
        // With nothing stored this covers each text of the widget, and the message names the text
        // and the language that broke.
        for (const auto* text : all) {
            EXPECT_EQ((*text)["lines"].size(), 1u) << (*text)["text"] << " in " << locale;
            EXPECT_EQ((*text)["truncated"], false) << (*text)["text"];
        }
    }
    // The island's live timer keeps its full size where it fits its placeholder.
    const std::string playing = R"({"bpm":120,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                                R"("accents":[],"dailyTotalFrozenSeconds":754,"dailyTotalStart":788918400})";
    // The start lies at midnight and --now is 754 seconds later, so the running timer shows 12:34,
    // the same text as the frozen total in this state.
    const auto island = widgets({"activity", "render", "--presentation", "expanded", "--json", playing, "--tree",
                                 "--now", "2026-01-01T00:12:34Z"});
    ASSERT_EQ(island.exitCode, 0) << island.err;
    const Json islandTree = Json::parse(island.out);
    const auto* timer = textNode(islandTree, "12:34");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ((*timer)["font"]["size"], 34);
    // A scale of 1 means the timer was not shrunk to fit and is drawn at its full 34 points.
    EXPECT_EQ((*timer)["scale"], 1);

    // A preset name of any length is cut before it is set, and drawn on its one line.
    const std::string name(10000, 'W');
    const auto presets = dir / "presets.json";
    // Written through a temporary stream again, so the file is complete and closed before the app
    // reads it.
    std::ofstream(presets) << R"([{"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":")" << name
                           << R"(","bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                           << R"("subdivisionImageName":"Subdivisions/4_1","accents":[1]}])";
    appOK({"publish", "--presets", presets.string(), "--now", now});
    const auto drawn = widgets({"render", "MetronomePresetsWidget", "--family", "systemMedium", "--tree", "--out",
                                (dir / "long.png").string(), "--now", now});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const Json drawnTree = Json::parse(drawn.out);
    std::vector<const Json*> all;
    texts(drawnTree, all);
    // Searched by its beginning, because the text in the tree has been shortened and would not
    // equal the full name.
    const auto long_ = std::find_if(all.begin(), all.end(),
                                    [](const Json* t) { return (*t)["text"].get<std::string>().starts_with("WWW"); });
    ASSERT_NE(long_, all.end());
    // Two limits apply in turn: the 10000 letters are first cut to 400, and those still don't fit
    // the card, so the single line is also marked as truncated. Each letter is one byte, which
    // makes size() the number of letters.
    EXPECT_EQ((**long_)["text"].get<std::string>().size(), 400u);
    EXPECT_EQ((**long_)["lines"].size(), 1u);
    EXPECT_EQ((**long_)["truncated"], true);
}
