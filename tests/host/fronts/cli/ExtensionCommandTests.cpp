// `timeline`, `widgets`, `intents`, `intent` and `link`: the extension as the system sees it.

#include "tests/CommandLineFixture.h"

// Plays both sides of the store the app and its extension share: the app commands (`app`, `appOK`)
// plant or read state, and the extension commands (`widgets`, `timeline`) answer from it, mostly
// as JSON that is parsed and compared field by field. Within a test the order matters, because
// each command sees what earlier ones left behind. Times are mostly passed in explicitly, so that
// entry dates and policies can be compared exactly. The first case is the empty store, which
// yields one stopped entry at 120 bpm with three presets and nothing to reload for.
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
    // A playing state counts as live until 90 s after its heartbeat, and the reload falls on that
    // moment: a beat at 23:59:30 gives 00:01:00, one at 00:00:10 gives 00:01:40. At exactly 90 s
    // it is already stopped. Without a heartbeat a recent update stands in, 3 s old being enough
    // and 5 s too old, and the reload is then 90 s after now. The hour-old `--updated-at` in the
    // first three rows shows that the heartbeat alone keeps them alive.
    const struct {
        const char* name;
        std::vector<std::string> publish;
        std::vector<std::string> heartbeat; // empty: cleared
        // The length is also the expected number of entries: {true, false} means one entry playing
        // now and a second one stopped at the end time.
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
    // All cases run against the same store, so each must overwrite both the snapshot and the
    // heartbeat of the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> publish = {"publish", "--bpm", "150", "--playing", "--now", now};
        publish.insert(publish.end(), c.publish.begin(), c.publish.end());
        const bool timed = std::find(publish.begin(), publish.end(), "--ends-in") != publish.end() ||
                           std::find(publish.begin(), publish.end(), "--ends-at") != publish.end();
        // Cases that are not about an end time state that there is none, which leaves liveness as
        // the only thing that can set their policy.
        if (!timed) {
            publish.push_back("--ends-at");
            publish.push_back("none");
        }
        appOK(publish);
        // The clearing cannot be skipped: the beat from the "10 s ahead" case would still be
        // stored and would keep the following "no heartbeat" cases playing.
        if (c.heartbeat.empty()) {
            appOK({"heartbeat", "--clear"});
        } else {
            std::vector<std::string> beat = {"heartbeat"};
            beat.insert(beat.end(), c.heartbeat.begin(), c.heartbeat.end());
            appOK(beat);
        }
        const Json out = timeline();
        EXPECT_EQ(out["policy"], c.policy);
        // An assertion rather than an expectation, since the loop below indexes entries by the
        // expected count.
        ASSERT_EQ(out["entries"].size(), c.playing.size());
        for (std::size_t i = 0; i < c.playing.size(); ++i) {
            EXPECT_EQ(out["entries"][i]["snapshot"]["isPlaying"], c.playing[i]);
            EXPECT_EQ(out["entries"][i]["snapshot"]["bpm"], 150);
        }
        // Only the "ends 10 minutes ahead" case has two entries. Its 600 s from midnight give
        // 00:10:00 for the stopping entry, and the reload waits for that same moment instead of
        // the heartbeat's limit at 00:01:30.
        if (c.playing.size() == 2) {
            EXPECT_EQ(out["entries"][1]["date"], "2026-01-01T00:10:00.000Z");
        }
    }
}

// The planted value is JSON cut off after the key, so decoding fails and the sample's 120 bpm is
// shown. Reading must neither delete nor rewrite the value: `get` still returns the same bytes,
// typed as data.
TEST_F(CommandLineTest, UndecodableBytesFallBackToTheSampleAndStayStored) {
    appOK({"set", "metronome.widget.snapshot", "--data", "{\"bpm\":"});
    const Json out = timeline();
    EXPECT_EQ(out["entries"][0]["snapshot"]["bpm"], 120);
    const Json stored = Json::parse(app({"get", "metronome.widget.snapshot"}).out);
    EXPECT_EQ(stored, Json::parse(R"({"key":"metronome.widget.snapshot","type":"data","value":"{\"bpm\":"})"));
}

// Only a timeline request carries a policy; for these two the field is present as null.
TEST_F(CommandLineTest, SnapshotAndPlaceholderRequestsHaveNoPolicy) {
    appOK({"publish", "--bpm", "61", "--now", now});
    for (const char* request : {"snapshot", "placeholder"}) {
        const Json out = timeline({"--request", request, "--family", "systemMedium", "--preview"});
        EXPECT_EQ(out["request"], request);
        EXPECT_EQ(out["family"], "systemMedium");
        EXPECT_TRUE(out["policy"].is_null());
        ASSERT_EQ(out["entries"].size(), 1u);
        // The published 61 tells the two requests apart: a snapshot reads the store, while a
        // placeholder keeps to the sample's 120 even though a stored value exists.
        EXPECT_EQ(out["entries"][0]["snapshot"]["bpm"], std::string(request) == "snapshot" ? 61 : 120);
    }
}

// Without `--family` each kind answers in the default listed here, and it also accepts the second
// family. The lock screen row repeats its default, so it checks the same family once implied and
// once spelled out.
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
        const auto result = widgets({"timeline", k.kind, "--now", now});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Json::parse(result.out)["family"], k.family);
        EXPECT_EQ(widgets({"timeline", k.kind, "--family", k.otherFamily, "--now", now}).exitCode, 0);
    }
    // A family is checked against the kind asked for: systemSmall is valid for other kinds but a
    // usage error for these two.
    expectUsageError(widgets({"timeline", "MetronomePresetsWidget", "--family", "systemSmall"}));
    expectUsageError(widgets({"timeline", "MetronomeLockScreenWidget", "--family", "systemSmall"}));

    // With nothing stored, a timeline shows the truth, an empty preset list, while a snapshot
    // request prefers the sample so that its three presets appear instead of a blank widget.
    const Json presets = Json::parse(widgets({"timeline", "MetronomePresetsWidget", "--now", now}).out);
    EXPECT_EQ(presets["entries"][0]["prefersSampleForEmpty"], false);
    EXPECT_EQ(presets["entries"][0]["snapshot"]["presets"], Json::array());
    const Json gallery =
        Json::parse(widgets({"timeline", "MetronomePresetsWidget", "--request", "snapshot", "--now", now}).out);
    EXPECT_EQ(gallery["entries"][0]["prefersSampleForEmpty"], true);
    EXPECT_EQ(gallery["entries"][0]["snapshot"]["presets"].size(), 3u);
}

// Stored days are plain calendar dates, and the zone decides which instant each one starts at.
// Monday 2 June begins at 22:00 UTC the evening before in Berlin (UTC+2) and at 03:00 UTC in São
// Paulo (UTC-3). Noon UTC on 4 June is still the 4th in all four zones, so today is index 2
// everywhere and the total stays 1800 + 600 = 2400.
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
        const auto result =
            widgets({"timeline", "MetronomePracticeWidget", "--now", "2025-06-04T12:00:00Z", "--time-zone", z.zone});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json out = Json::parse(result.out);
        EXPECT_EQ(out["policy"], Json::parse(R"({"type":"atEnd"})"));
        // The current entry plus seven later ones; the atEnd policy asks for a new timeline once
        // they are used up.
        ASSERT_EQ(out["entries"].size(), 8u);
        const Json& summary = out["entries"][0]["summary"];
        EXPECT_EQ(summary["totalSeconds"], 2400);
        EXPECT_EQ(summary["days"][0]["date"], z.firstDay);
        EXPECT_EQ(summary["days"][0]["seconds"], 1800);
        EXPECT_EQ(summary["days"][2]["isToday"], true);
    }
    // An unknown zone is refused rather than replaced by a default.
    expectUsageError(widgets({"timeline", "MetronomePracticeWidget", "--time-zone", "Nowhere/Special"}));
}

// A week across a day the zone skipped starts on its Monday, and the skipped day is not shown
// (nor counted) twice.
TEST_F(CommandLineTest, APracticeWeekAcrossASkippedDay) {
    appOK({"stats", "set", "1994-12-26=60", "1995-01-01=30", "2011-12-31=600"});
    // Kiritimati went from UTC-10 to UTC+14 and had no 31 December 1994. This instant is therefore
    // 02:00 on Sunday 1 January 1995, and the week holds 26 to 30 December plus that Sunday: six
    // days, today at index 5, 60 + 30 = 90 seconds. Its Monday still starts under the old offset,
    // at 10:00 UTC.
    const auto kiritimati = widgets(
        {"timeline", "MetronomePracticeWidget", "--now", "1994-12-31T12:00:00Z", "--time-zone", "Pacific/Kiritimati"});
    ASSERT_EQ(kiritimati.exitCode, 0) << kiritimati.err;
    const Json week = Json::parse(kiritimati.out)["entries"][0]["summary"];
    EXPECT_EQ(week["days"][0]["date"], "1994-12-26T10:00:00.000Z");
    EXPECT_EQ(week["days"].size(), 6u);
    EXPECT_EQ(week["days"][5]["isToday"], true);
    EXPECT_EQ(week["totalSeconds"], 90);

    // Apia skipped 30 December 2011, so the week is 26 to 29 December, the 31st and 1 January.
    // Only the 600 seconds of the 31st fall in it.
    const auto apia = widgets(
        {"timeline", "MetronomePracticeWidget", "--now", "2011-12-31T00:00:00Z", "--time-zone", "Pacific/Apia"});
    ASSERT_EQ(apia.exitCode, 0) << apia.err;
    // Held by value because the parsed document is a temporary; `apiaWeek` then refers into this
    // copy.
    const Json entries = Json::parse(apia.out)["entries"];
    const Json& apiaWeek = entries[0]["summary"];
    EXPECT_EQ(apiaWeek["days"][0]["date"], "2011-12-26T10:00:00.000Z");
    EXPECT_EQ(apiaWeek["days"].size(), 6u);
    EXPECT_EQ(apiaWeek["totalSeconds"], 600);
    // The midnights that follow are each one once.
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1]["date"], entries[i]["date"]);
}

// Four widget kinds come first and the live activity last, carrying only its attributes' name.
// Positions are part of what is checked, since the entries are read by index.
TEST_F(CommandLineTest, TheBundleIsListed) {
    const Json bundle = Json::parse(widgets({"widgets"}).out);
    ASSERT_EQ(bundle.size(), 5u);
    EXPECT_EQ(bundle[2]["kind"], "MetronomePracticeWidget");
    EXPECT_EQ(bundle[2]["families"], Json::parse(R"(["systemSmall","systemMedium","accessoryRectangular"])"));
    EXPECT_EQ(bundle[3]["contentMarginsDisabled"], false);
    EXPECT_EQ(bundle[0]["displayName"]["key"], "MetronomeControlWidget.gallery.displayName");
    EXPECT_EQ(bundle[0]["displayName"]["table"], "MetronomeControlWidget");
    EXPECT_FALSE(bundle[0]["displayName"]["text"].get<std::string>().empty());
    // Text equal to its key would mean that the string lookup had found nothing.
    EXPECT_NE(bundle[0]["displayName"]["text"], bundle[0]["displayName"]["key"]);
    EXPECT_EQ(bundle[4], Json::parse(R"({"activity":"MetronomeActivityAttributes"})"));
}

TEST_F(CommandLineTest, IntentsAreListedWithTheirParameters) {
    const auto result = widgets({"intents"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json list = Json::parse(result.out);
    ASSERT_EQ(list.size(), 10u);
    // Searched by type, so the order of the ten intents is left open. The check against `end()`
    // has to stop the test before the iterator is dereferenced.
    const auto adjust = std::find_if(list.begin(), list.end(),
                                     [](const Json& i) { return i["type"] == "AdjustBPMMetronomeWidgetIntent"; });
    ASSERT_NE(adjust, list.end());
    EXPECT_EQ((*adjust)["title"], "Adjust Tempo");
    EXPECT_EQ((*adjust)["openAppWhenRun"], false);
    EXPECT_EQ((*adjust)["isDiscoverable"], false);
    EXPECT_EQ((*adjust)["parameters"][0]["name"], "delta");
    // Defaults keep their JSON type: a number for the delta, an empty string for the second
    // parameter.
    EXPECT_EQ((*adjust)["parameters"][0]["default"], 1);
    EXPECT_EQ((*adjust)["parameters"][1]["default"], "");
}

// One tap from end to end: the reply names the widget kinds to reload, and the store holds the new
// tempo, 120 + 1 = 121.
TEST_F(CommandLineTest, AnIntentRunsAgainstTheStore) {
    appOK({"publish", "--bpm", "120", "--now", now});
    const auto result = widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "1", "--subplace",
                                 "widget_homescreen_simple_play_medium", "--now", "2026-01-01T00:00:09Z"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out), Json::parse(R"({"intent":"AdjustBPMMetronomeWidgetIntent",
        "parameters":{"delta":1,"subplace":"widget_homescreen_simple_play_medium"},"opensApp":false,
        "reloads":["MetronomeControlWidget","MetronomeLockScreenWidget"]})"));
    // Parsed twice, because `get` replies with JSON whose "value" is itself a string of JSON.
    const Json snapshot =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(snapshot["bpm"], 121);
    // Seconds since 1 January 2001 UTC: 9131 days make 788918400 at the start of 2026, and `--now`
    // adds 9.
    EXPECT_EQ(snapshot["updatedAt"], 788918409);
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.bpmSubplace"}).out)["value"],
              "widget_homescreen_simple_play_medium");

    // The negative delta, and the --NAME=VALUE form.
    ASSERT_EQ(widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta=-2"}).exitCode, 0);
    const Json after =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(after["bpm"], 119);
}

// An action that opens the app is left in the store for the app to collect. A preset ID that is
// not a UUID does not fail the intent; the action becomes opening the presets.
TEST_F(CommandLineTest, PendingActionsReachTheApp) {
    const auto result = widgets({"intent", "PlayPresetMetronomeWidgetOpenAppIntent", "--presetID", "not-a-uuid",
                                 "--subplace", "widget_homescreen_preset_play_medium"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["opensApp"], true);
    EXPECT_EQ(Json::parse(result.out)["reloads"], Json::array());
    const Json expected =
        Json::parse(R"({"action":{"openPresets":{}},"subplace":"widget_homescreen_preset_play_medium"})");
    // The order counts: `--keep` reads without removing, the plain call reads and removes, and the
    // last call finds nulls.
    EXPECT_EQ(Json::parse(app({"pending", "--keep"}).out), expected);
    EXPECT_EQ(Json::parse(app({"pending"}).out), expected);
    EXPECT_EQ(Json::parse(app({"pending"}).out), Json::parse(R"({"action":null,"subplace":null})"));
}

// Each row must end in a usage error before anything is written. They cover an unknown intent, a
// delta that is no number or too large for 64 bits, unknown or missing options, a stray word, and
// a link with a bad host, a bad preset or no subplace. Publishing first gives the comparison of
// dumps something to lose.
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
        // Every row needs at least two words for this label.
        SCOPED_TRACE(args[0] + " " + args[1]);
        expectUsageError(widgets(args));
    }
    EXPECT_EQ(dump(), before);
}

// The preset is given in lower case and printed in upper case, after the subplace.
TEST_F(CommandLineTest, LinksArePrinted) {
    const auto result = widgets({"link", "--host", "main", "--subplace", "widget_homescreen_preset_play_large",
                                 "--preset", "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "metronome://main?subplace=widget_homescreen_preset_play_large&preset=AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1\n");
    // A space in the subplace is percent-encoded as %20, not written as a plus sign.
    EXPECT_EQ(widgets({"link", "--host", "presets", "--subplace", "a b"}).out, "metronome://presets?subplace=a%20b\n");
    // The builder takes a preset for any host; only the widgets keep to the forms they use.
    EXPECT_EQ(widgets({"link", "--host", "presets", "--subplace", "widget_homescreen_preset_play_medium", "--preset",
                       "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2"})
                  .out,
              "metronome://presets?subplace=widget_homescreen_preset_play_medium&preset=AAAAAAAA-AAAA-AAAA-AAAA-"
              "AAAAAAAAAAA2\n");
}
