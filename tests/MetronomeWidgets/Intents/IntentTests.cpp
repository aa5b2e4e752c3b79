/*
 * Tests the widget intents from their catalogue down to their effects on the store. The catalogue
 * tests check the metadata, the parsing of text parameters and the refusals. The action tests
 * publish a snapshot, build an intent by type name, perform it against the fixture's services and
 * then look at four places: the stored values, the posted notifications, the reloaded widget kinds
 * and the count of main actor jobs. The last two cover a store that refuses writes and two
 * connections that write at once.
 */
#include <thread>

#include "MetronomeWidgets/Intents/AdjustBPMMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/MetronomeIntentCatalogue.h"
#include "MetronomeWidgets/Intents/PlayPresetMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/TogglePresetPlaybackMetronomeWidgetIntent.h"
#include "platform/store/SQLiteUserDefaults.h"
#include "tests/MetronomeWidgets/StoreFixture.h"

using namespace metronome;
using platform::intents::Conformance;
using platform::intents::IntentError;
using platform::intents::ParameterPresentation;
using platform::intents::ParameterValue;
using platform::store::Value;

namespace {

const auto& catalogue() {
    return metronomeIntentCatalogue();
}

// Parameters arrive as text, as name and value pairs, and the catalogue parses them by the
// declared type; it throws IntentError for what it cannot accept. An omitted parameter keeps its
// default.
std::unique_ptr<MetronomeWidgetIntent> makeIntent(const std::string& type,
                                                  const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    return catalogue().make(type, texts);
}

} // namespace

TEST(IntentCatalogue, ListsTheTenIntents) {
    const struct {
        const char* type;
        const char* title;
        bool opensApp;
        bool playback;
        std::vector<std::string> parameters;
    } expected[] = {
        {"ToggleMetronomeLiveActivityIntent", "Toggle Metronome", false, true, {}},
        {"TogglePlaybackMetronomeWidgetIntent", "Toggle Metronome Playback", false, true, {"subplace"}},
        {"TogglePresetPlaybackMetronomeWidgetIntent", "Toggle Preset Playback", false, true, {"presetID", "subplace"}},
        {"PlayPresetMetronomeWidgetIntent", "Play Preset", false, true, {"presetID", "subplace"}},
        {"PlayPresetMetronomeWidgetOpenAppIntent", "Play Preset in App", true, false, {"presetID", "subplace"}},
        {"AdjustBPMMetronomeWidgetIntent", "Adjust Tempo", false, false, {"delta", "subplace"}},
        {"StopMetronomeWidgetIntent", "Stop Metronome", false, true, {"subplace"}},
        {"PracticeMetronomeWidgetIntent", "Practice", false, true, {"subplace"}},
        {"PracticeMetronomeWidgetOpenAppIntent", "Practice in App", true, false, {"subplace"}},
        {"OpenPresetsMetronomeWidgetIntent", "Open Presets", true, false, {"subplace"}},
    };
    const auto& entries = catalogue().entries();
    // Equal sizes are required before the loop, which indexes the expected table by the
    // catalogue's own count.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& m = *entries[i].metadata;
        const auto& e = expected[i];
        SCOPED_TRACE(e.type);
        EXPECT_EQ(m.typeName, e.type);
        EXPECT_EQ(m.title.key, e.title);
        EXPECT_EQ(m.title.table, "");
        EXPECT_EQ(m.openAppWhenRun, e.opensApp);
        EXPECT_FALSE(m.isDiscoverable);
        // Vectors compare in order, so this pins the sequence of the conformances as well as the
        // set. In the table the intents that open the app are never playback intents, and
        // adjusting the tempo is neither.
        const std::vector<Conformance> conformances =
            e.playback
                ? std::vector{Conformance::appIntent, Conformance::audioPlaybackIntent, Conformance::liveActivityIntent}
                : std::vector{Conformance::appIntent};
        EXPECT_EQ(m.conformances, conformances);
        std::vector<std::string> names;
        for (const auto& p : m.parameters) {
            names.push_back(p.name);
            // Neither a default nor a value dialog is declared, although an omitted parameter
            // still gets the initial value of the intent's member, as the next test shows.
            EXPECT_FALSE(p.declaredDefault);
            EXPECT_FALSE(p.requestsValueDialog);
        }
        EXPECT_EQ(names, e.parameters);
        // What the catalogue builds describes itself with the same metadata.
        EXPECT_EQ(&makeIntent(e.type)->metadata(), &m);
    }
}

TEST(IntentCatalogue, ParametersHaveTheirTitlesDefaultsAndPresentation) {
    const auto& adjust = AdjustBPMMetronomeWidgetIntent::staticMetadata().parameters;
    EXPECT_EQ(adjust[0].title, "BPM Delta");
    EXPECT_EQ(adjust[0].presentation, ParameterPresentation::stepper);
    EXPECT_EQ(adjust[1].title, "Subplace");
    EXPECT_EQ(adjust[1].presentation, ParameterPresentation::plainText);
    EXPECT_EQ(PlayPresetMetronomeWidgetIntent::staticMetadata().parameters[0].title, "Preset ID");

    // The default constructor and the catalogue given no texts must agree: a delta of 1 and an
    // empty subplace.
    const AdjustBPMMetronomeWidgetIntent byDefault;
    EXPECT_EQ(byDefault.delta, 1);
    EXPECT_EQ(byDefault.subplace, "");
    EXPECT_EQ(makeIntent("AdjustBPMMetronomeWidgetIntent")->parameters(),
              (ParameterValues{{"delta", std::int64_t{1}}, {"subplace", std::string()}}));
}

TEST(IntentCatalogue, PresetIntentsKeepTheIdUpperCase) {
    // Parsed from lower case, so the upper case comes from the conversion of the UUID to text and
    // not from the input.
    const PlayPresetMetronomeWidgetIntent intent(*UUID::parse("abcdefab-cdef-abcd-efab-cdefabcdefab"), "s");
    EXPECT_EQ(intent.presetID, "ABCDEFAB-CDEF-ABCD-EFAB-CDEFABCDEFAB");
    EXPECT_EQ(intent.subplace, "s");
}

// Covers an unknown type, a parameter the type does not declare, one declared by no name like it,
// a fraction, a number out of range and a repeated parameter. 9223372036854775808 is one more than
// INT64_MAX and is refused, while INT64_MIN, the lowest value that fits, is accepted below.
TEST(IntentCatalogue, RefusesUnknownIntentsParametersAndBadValues) {
    EXPECT_THROW(makeIntent("NoSuchIntent"), IntentError);
    EXPECT_THROW(makeIntent("ToggleMetronomeLiveActivityIntent", {{"subplace", "x"}}), IntentError);
    EXPECT_THROW(makeIntent("AdjustBPMMetronomeWidgetIntent", {{"bpm", "1"}}), IntentError);
    EXPECT_THROW(makeIntent("AdjustBPMMetronomeWidgetIntent", {{"delta", "1.5"}}), IntentError);
    EXPECT_THROW(makeIntent("AdjustBPMMetronomeWidgetIntent", {{"delta", "9223372036854775808"}}), IntentError);
    EXPECT_THROW(makeIntent("AdjustBPMMetronomeWidgetIntent", {{"delta", "1"}, {"delta", "2"}}), IntentError);
    const auto intent =
        makeIntent("AdjustBPMMetronomeWidgetIntent", {{"delta", "-9223372036854775808"}, {"subplace", "s"}});
    EXPECT_EQ(intent->parameters()[0].second, ParameterValue(std::int64_t{INT64_MIN}));
}

TEST(AdjustBPMMetronomeWidgetIntent, TempoStaysWithinItsRangeWithoutOverflow) {
    // The result is the sum held to 30 through 360. Signed overflow is undefined in C++, so
    // INT64_MAX + 1 cannot simply be added and then limited. Limiting the tempo before adding
    // would be wrong too: INT64_MIN + INT64_MAX is -1 and gives 30, whereas 30 + INT64_MAX would
    // give 360.
    const struct {
        std::int64_t tempo, delta, expected;
    } cases[] = {
        {120, 1, 121},
        {30, -1, 30},
        {400, 1, 360},
        {10, 1, 30},
        {360, 1, 360},
        {INT64_MAX, 1, 360},
        {INT64_MIN, -1, 30},
        {INT64_MAX, INT64_MAX, 360},
        {INT64_MIN, INT64_MIN, 30},
        {INT64_MIN, INT64_MAX, 30},
        {120, INT64_MIN, 30},
        {120, INT64_MAX, 360},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdjustBPMMetronomeWidgetIntent::adjustedTempo(c.tempo, c.delta), c.expected)
            << c.tempo << " + " << c.delta;
    }
}

namespace {

class IntentActionTest : public StoreFixture {
protected:
    // Playing, with an end 60 s ahead and an update 100 s back, so a test can tell the fields an
    // intent must keep from the update time it must renew.
    MetronomeWidgetSnapshot publish(std::int64_t bpm) {
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.bpm = bpm;
        snapshot.isPlaying = true;
        snapshot.playbackEndsAt = now() + 60;
        snapshot.updatedAt = now() + -100;
        EXPECT_TRUE(store.writeSnapshot(snapshot));
        return snapshot;
    }
    void perform(const std::string& type, const std::vector<std::pair<std::string, std::string>>& texts = {}) {
        // Builds a new intent for each call and runs it against the fixture's services; an
        // exception from either step reaches the test.
        makeIntent(type, texts)->perform(services);
    }
    // The notification and reload recorders add up over a whole test, so a test with several steps
    // compares with the counts it took before.
    std::vector<std::string> announced() const { return notifyCenter.posted(); }
    std::vector<std::string> reloaded() const { return widgetCenter.reloadedKinds(); }
    std::optional<std::string> pendingAction() {
        // Returns the stored bytes as text rather than decoding them, so the tests pin the exact
        // JSON that is written. Absent when nothing is stored.
        const auto data = suite.data(StoreKeys::pendingAction);
        return data ? std::optional(std::string(platform::foundation::stringView(*data))) : std::nullopt;
    }
};

// The two widget kinds in the order the tempo intent asks for them; the tests compare the order as
// well.
const std::vector<std::string> tempoReloads = {"MetronomeControlWidget", "MetronomeLockScreenWidget"};
const std::vector<std::string> tempoNotification = {"com.brisklet.metronome.widget.bpmChanged"};

} // namespace

TEST_F(IntentActionTest, AdjustingTheTempoWritesAnnouncesAndReloads) {
    const struct {
        std::int64_t stored, delta, expected;
    } cases[] = {{120, 1, 121}, {30, -1, 30}, {400, 1, 360}, {10, 1, 30}, {INT64_MAX, INT64_MAX, 360}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto before = publish(c.stored);
        // Moves now away from the time of publishing, so the new update time can come from nothing
        // but the perform.
        clock.advance(7);
        // Taken after publish and before perform, so just this case's notifications and reloads
        // are counted.
        const auto notified = announced().size();
        const auto reloads = reloaded().size();
        perform("AdjustBPMMetronomeWidgetIntent",
                {{"delta", std::to_string(c.delta)}, {"subplace", "widget_homescreen_simple_play_medium"}});
        // Starting from the published snapshot shows that the tempo and the update time are all
        // that changes; the playing flag and the end of playback stay.
        auto expected = before;
        expected.bpm = c.expected;
        expected.updatedAt = now();
        EXPECT_EQ(store.readSnapshot(), expected);
        EXPECT_EQ(suite.string(StoreKeys::bpmSubplace), "widget_homescreen_simple_play_medium");
        EXPECT_EQ(announced().size(), notified + 1);
        const auto all = reloaded();
        // Cuts off what earlier cases recorded and compares the remainder, so an extra reload
        // fails as well as a missing one.
        EXPECT_EQ(std::vector(all.begin() + static_cast<std::ptrdiff_t>(reloads), all.end()), tempoReloads);
    }
    EXPECT_EQ(mainActor.jobsRun(), 0u); // the tempo intent runs on its own task
}

TEST_F(IntentActionTest, AdjustingWithoutAUsableSnapshotCreatesNothingButStillAnnounces) {
    // An old subplace is planted so that its removal can be seen: the intent below has an empty
    // subplace, which clears the key instead of storing an empty text.
    EXPECT_TRUE(store.recordTempoSubplace("old"));
    perform("AdjustBPMMetronomeWidgetIntent", {{"delta", "1"}});
    // The intent changes a snapshot that exists and never makes one up, yet the notification and
    // the reloads still go out.
    EXPECT_FALSE(suite.object(StoreKeys::snapshot));
    EXPECT_FALSE(suite.object(StoreKeys::bpmSubplace));
    EXPECT_EQ(announced(), tempoNotification);
    EXPECT_EQ(reloaded(), tempoReloads);

    // Valid JSON this time, but without the other fields a snapshot needs. The bytes must stay as
    // they are, not be replaced or completed.
    plantText(StoreKeys::snapshot, "{\"bpm\":120}");
    perform("AdjustBPMMetronomeWidgetIntent", {{"delta", "1"}, {"subplace", std::string(100000, 'x')}});
    EXPECT_EQ(suite.data(StoreKeys::snapshot), platform::foundation::dataFromString("{\"bpm\":120}"));
    // A long subplace is stored whole, with no limit on its length.
    EXPECT_EQ(suite.string(StoreKeys::bpmSubplace)->size(), 100000u);
    // The second notification of this test, after the one from the first perform.
    EXPECT_EQ(announced().size(), 2u);
}

TEST_F(IntentActionTest, PendingActionsAreRecordedWithTheirSubplace) {
    // An empty subplace is stored as none. A preset id is written in upper case whatever its case
    // on input. An id that is no UUID turns the variant that opens the app into openPresets, still
    // with its subplace. The variants that open the app run no main actor job, the others run one.
    const struct {
        const char* type;
        std::vector<std::pair<std::string, std::string>> parameters;
        std::optional<std::string> action;
        std::optional<std::string> subplace;
        std::size_t mainActorJobs;
    } cases[] = {
        {"PracticeMetronomeWidgetIntent", {{"subplace", ""}}, R"({"practice":{}})", std::nullopt, 1},
        {"PracticeMetronomeWidgetIntent",
         {{"subplace", "widget_homescreen_practice_tracker_small"}},
         R"({"practice":{}})",
         "widget_homescreen_practice_tracker_small",
         1},
        {"PracticeMetronomeWidgetOpenAppIntent", {{"subplace", "p"}}, R"({"practice":{}})", "p", 0},
        {"OpenPresetsMetronomeWidgetIntent", {{"subplace", "o"}}, R"({"openPresets":{}})", "o", 0},
        {"PlayPresetMetronomeWidgetIntent",
         {{"presetID", "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa2"}, {"subplace", "widget_homescreen_preset_play_large"}},
         R"({"playPreset":{"_0":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2"}})",
         "widget_homescreen_preset_play_large",
         1},
        {"PlayPresetMetronomeWidgetOpenAppIntent",
         {{"presetID", "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA3"}, {"subplace", "q"}},
         R"({"playPreset":{"_0":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA3"}})",
         "q",
         0},
        {"PlayPresetMetronomeWidgetOpenAppIntent",
         {{"presetID", "not-a-uuid"}, {"subplace", "widget_homescreen_preset_play_medium"}},
         R"({"openPresets":{}})",
         "widget_homescreen_preset_play_medium",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A stale subplace from an earlier action must not survive.
        EXPECT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::practice(), "stale"));
        // The job count grows through the test, so each case looks at the difference.
        const auto jobs = mainActor.jobsRun();
        perform(c.type, c.parameters);
        EXPECT_EQ(pendingAction(), c.action);
        EXPECT_EQ(suite.string(StoreKeys::pendingActionSubplace), c.subplace);
        EXPECT_EQ(mainActor.jobsRun() - jobs, c.mainActorJobs);
    }
    // Recording a pending action is silent: over all the cases nothing is posted and no widget is
    // reloaded.
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(reloaded().empty());
}

TEST_F(IntentActionTest, PlaybackIntentsLeaveTheStoreAloneAndAnnounceNothing) {
    publish(120);
    // Planted so that an intent which cleared or replaced the pending action would show in the
    // comparison at the end.
    EXPECT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::openPresets(), "before"));
    // The whole suite is kept, so a write to any key is noticed, not just to those the test knows
    // of.
    const auto before = suite.dictionaryRepresentation();
    const struct {
        const char* type;
        std::vector<std::pair<std::string, std::string>> parameters;
        std::size_t mainActorJobs;
    } cases[] = {
        {"ToggleMetronomeLiveActivityIntent", {}, 1},
        {"TogglePlaybackMetronomeWidgetIntent", {{"subplace", "widget_homescreen_simple_play_small"}}, 1},
        {"StopMetronomeWidgetIntent", {}, 1},
        {"TogglePresetPlaybackMetronomeWidgetIntent", {{"presetID", "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1"}}, 1},
        {"TogglePresetPlaybackMetronomeWidgetIntent", {{"presetID", "nope"}}, 0},
        {"PlayPresetMetronomeWidgetIntent", {{"presetID", "nope"}, {"subplace", "s"}}, 0},
        {"PlayPresetMetronomeWidgetIntent", {{"presetID", ""}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto jobs = mainActor.jobsRun();
        perform(c.type, c.parameters);
        // A usable call does its work as one main actor job. A preset id that does not parse, the
        // empty one included, ends without a job and without an error.
        EXPECT_EQ(mainActor.jobsRun() - jobs, c.mainActorJobs);
    }
    EXPECT_EQ(suite.dictionaryRepresentation(), before);
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(reloaded().empty());
}

// An intent whose write the app group does not take fails, and announces nothing it did not
// store; one that writes nothing performs as ever.
TEST_F(IntentActionTest, AnIntentWhoseWriteDoesNotLandFails) {
    publish(120);
    ASSERT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::openPresets(), "before"));
    const auto before = suite.dictionaryRepresentation();
    // Set after the snapshot and the pending action are in place, so these land and every later
    // write is refused.
    suite.refuseWrites(true);
    // The writes column marks the cases that reach the store. PlayPreset appears on both sides:
    // with a valid id it records an action and must fail, with the id "nope" it has nothing to
    // store and must not throw.
    const struct {
        const char* type;
        std::vector<std::pair<std::string, std::string>> parameters;
        bool writes;
    } cases[] = {
        {"AdjustBPMMetronomeWidgetIntent", {{"delta", "1"}}, true},
        {"AdjustBPMMetronomeWidgetIntent", {{"delta", "-1"}, {"subplace", "s"}}, true},
        {"PracticeMetronomeWidgetIntent", {{"subplace", "p"}}, true},
        {"PracticeMetronomeWidgetOpenAppIntent", {}, true},
        {"OpenPresetsMetronomeWidgetIntent", {{"subplace", "o"}}, true},
        {"PlayPresetMetronomeWidgetIntent", {{"presetID", "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2"}}, true},
        {"PlayPresetMetronomeWidgetOpenAppIntent", {{"presetID", "not-a-uuid"}}, true},
        {"TogglePresetPlaybackMetronomeWidgetIntent", {{"presetID", "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1"}}, false},
        {"PlayPresetMetronomeWidgetIntent", {{"presetID", "nope"}}, false},
        {"TogglePlaybackMetronomeWidgetIntent", {}, false},
        {"StopMetronomeWidgetIntent", {}, false},
        {"ToggleMetronomeLiveActivityIntent", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        if (!c.writes) {
            EXPECT_NO_THROW(perform(c.type, c.parameters));
            continue;
        }
        try {
            perform(c.type, c.parameters);
            // Reached when perform returns normally, which would mean that the refused write went
            // unnoticed.
            ADD_FAILURE() << "performed as if stored";
        } catch (const platform::foundation::Error& e) {
            // An exception of another type is not caught here and fails the test by itself.
            EXPECT_EQ(e.kind(), platform::foundation::Error::Kind::failed);
            EXPECT_EQ(e.message(), "cannot write the store: what the intent does was not stored");
        }
    }
    EXPECT_EQ(suite.dictionaryRepresentation(), before);
    // The tempo intent announces after its write, so a refused write must leave both recorders
    // empty.
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(reloaded().empty());
}

// The app and the tempo intent write the snapshot at the same time, each through its own
// connection, as two processes would: neither loses the other's changes.
TEST_F(IntentActionTest, ConcurrentWritesOfTheAppAreNeverLost) {
    auto start = publish(100);
    // Starts the count at 0, so at the end it equals the number of the app's writes that survived.
    start.totalPresetCount = 0;
    const auto file = dir / "group.com.brisklet.metronome.sqlite";
    platform::store::SQLiteUserDefaults shared(file);
    MetronomeWidgetStore sharedStore(shared);
    // Written through the connection on the shared file before either thread starts, because the
    // app's callback takes a stored, decodable snapshot for granted.
    EXPECT_TRUE(sharedStore.writeSnapshot(start));
    // 100 + 150 = 250 stays below the limit of 360; if the tempo reached the limit, lost steps
    // could go unseen.
    constexpr int adjustments = 150;
    constexpr int appWrites = 150;

    std::thread app([&] {
        platform::store::SQLiteUserDefaults appSuite(file);
        for (int i = 0; i < appWrites; ++i) {
            // Reading, changing and writing happen inside one update, with the callback working on
            // the value stored at that moment. A separate read followed by a write could put back
            // an older tempo over the other thread's step.
            const bool landed = appSuite.update(StoreKeys::snapshot, [](const std::optional<Value>& stored) {
                auto snapshot = *MetronomeWidgetStore::decodeSnapshot(std::get<platform::store::Data>(*stored));
                ++snapshot.totalPresetCount;
                return platform::store::Change::set(*MetronomeWidgetStore::encodeSnapshot(snapshot));
            });
            EXPECT_TRUE(landed);
        }
    });
    std::thread extension([&] {
        platform::store::SQLiteUserDefaults extensionSuite(file);
        // Takes the fixture's clock and recorders but this thread's own suite, so the intent
        // writes through its own connection.
        const Services own{clock, extensionSuite, notifyCenter, widgetCenter, mainActor, calendars};
        const AdjustBPMMetronomeWidgetIntent plusOne(1, "widget_homescreen_simple_play_medium");
        for (int i = 0; i < adjustments; ++i) EXPECT_NO_THROW(plusOne.perform(own));
    });
    // Both threads must end before the result is read, and before the locals they hold by
    // reference go out of scope.
    app.join();
    extension.join();
    const auto final = sharedStore.readSnapshot();
    ASSERT_TRUE(final);
    // Each side changes a different field of the same stored value, so a lost update on either
    // side leaves one of the two totals short.
    EXPECT_EQ(final->bpm, 100 + adjustments);
    EXPECT_EQ(final->totalPresetCount, appWrites);
}
