/*
 * Checks what the widget store writes to its key-value suite and how it reads that back. Tests
 * either write through the store and look at the raw suite, or plant a raw value under a key and
 * read it through the store, which pins both the stored form and the answer to bad input.
 * GoogleTest builds a new fixture for each test, so the suite starts empty, and assertions about
 * absent values rely on that.
 */
#include <cmath>

#include "platform/foundation/Json.h"
#include "tests/MetronomeWidgets/StoreFixture.h"

using namespace metronome;
using platform::store::Value;

using MetronomeWidgetStoreTest = StoreFixture;

TEST_F(MetronomeWidgetStoreTest, SnapshotRoundTripsThroughTheSuite) {
    auto snapshot = MetronomeWidgetSnapshot::sample(clock);
    snapshot.bpm = 200;
    snapshot.playbackEndsAt = now() + 60;
    EXPECT_TRUE(store.writeSnapshot(snapshot));
    // Comparing the optional with a plain snapshot also fails when nothing could be read.
    EXPECT_EQ(store.readSnapshot(), snapshot);
}

TEST_F(MetronomeWidgetStoreTest, UnreadableSnapshotIsAbsentAndLeftAlone) {
    EXPECT_FALSE(store.readSnapshot());
    for (const char* bytes : {"not json", "{\"bpm\":1}", "[]", ""}) {
        plantText(StoreKeys::snapshot, bytes);
        EXPECT_FALSE(store.readSnapshot()) << bytes;
        // The bytes are compared after the read: a reader that deleted or replaced what it cannot
        // decode would fail here.
        EXPECT_EQ(suite.data(StoreKeys::snapshot), platform::foundation::dataFromString(bytes));
    }
    // Valid JSON in the wrong value type is not data, so not a snapshot.
    plant(StoreKeys::snapshot, Value(std::string(platform::json::serialize(MetronomeWidgetSnapshot::sample(clock)))));
    EXPECT_FALSE(store.readSnapshot());
}

TEST_F(MetronomeWidgetStoreTest, ASnapshotThatCannotBeEncodedIsNotWritten) {
    auto snapshot = MetronomeWidgetSnapshot::sample(clock);
    // NaN is no point in time, so encoding fails before anything reaches the suite, and the write
    // has to report it.
    snapshot.updatedAt = Date(std::nan(""));
    EXPECT_FALSE(store.writeSnapshot(snapshot));
    EXPECT_FALSE(suite.object(StoreKeys::snapshot));
}

TEST_F(MetronomeWidgetStoreTest, TimeStampsAreFiniteUnixNumbersOnly) {
    // A number counts as seconds since 1970, fractions kept: 1700000000.5 reads as 22:13:20.500.
    // Text, data, dates and booleans are turned down even when they spell a number, and so are NaN
    // and infinity.
    const struct {
        Value value;
        std::optional<const char*> expected;
    } cases[] = {
        {Value(std::int64_t{1700000000}), "2023-11-14T22:13:20.000Z"},
        {Value(1700000000.0), "2023-11-14T22:13:20.000Z"},
        {Value(1700000000.5), "2023-11-14T22:13:20.500Z"},
        {Value(std::string("1700000000")), std::nullopt},
        {Value(Date(1)), std::nullopt},
        {Value(platform::foundation::dataFromString("1700000000")), std::nullopt},
        {Value(true), std::nullopt},
        {Value(std::nan("")), std::nullopt},
        {Value(INFINITY), std::nullopt},
    };
    EXPECT_FALSE(store.readTimeStamp(StoreKeys::practiceLiveHeartbeatAt));
    for (const auto& c : cases) {
        plant(StoreKeys::practiceLiveHeartbeatAt, c.value);
        const auto read = store.readTimeStamp(StoreKeys::practiceLiveHeartbeatAt);
        // Fatal on purpose: the comparison below dereferences the expected text, which is only
        // valid when both sides agree that there is one.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->isoString(), *c.expected);
        }
    }
}

TEST_F(MetronomeWidgetStoreTest, OnboardingFlagIsFalseUntilSet) {
    EXPECT_FALSE(store.readOnboardingFlag());
    plant(StoreKeys::onboardingCompleted, Value(true));
    EXPECT_TRUE(store.readOnboardingFlag());
    // A stored false must read the same as an absent key.
    plant(StoreKeys::onboardingCompleted, Value(false));
    EXPECT_FALSE(store.readOnboardingFlag());
}

TEST_F(MetronomeWidgetStoreTest, EmptyOrAbsentTempoSubplaceRemovesTheKey) {
    EXPECT_TRUE(store.recordTempoSubplace("widget_homescreen_simple_play_medium"));
    EXPECT_EQ(suite.string(StoreKeys::bpmSubplace), "widget_homescreen_simple_play_medium");
    EXPECT_TRUE(store.recordTempoSubplace(""));
    EXPECT_FALSE(suite.object(StoreKeys::bpmSubplace));
    // Puts a value back first; otherwise the absent case would pass with nothing to remove.
    EXPECT_TRUE(store.recordTempoSubplace("x"));
    EXPECT_TRUE(store.recordTempoSubplace(std::nullopt));
    EXPECT_FALSE(suite.object(StoreKeys::bpmSubplace));
}

TEST_F(MetronomeWidgetStoreTest, AWriteTheSuiteDoesNotTakeSaysSoAndChangesNothing) {
    // The seeds are asserted, since comparing before and after proves little if the suite holds
    // nothing.
    ASSERT_TRUE(store.writeSnapshot(MetronomeWidgetSnapshot::sample(clock)));
    ASSERT_TRUE(store.recordTempoSubplace("kept"));
    ASSERT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::practice(), "kept"));
    // The whole suite is captured, so a pending action changed without its subplace, or the
    // reverse, would also show up.
    const auto before = suite.dictionaryRepresentation();
    suite.refuseWrites(true);
    auto changed = MetronomeWidgetSnapshot::sample(clock);
    changed.bpm = 99;
    EXPECT_FALSE(store.writeSnapshot(changed));
    EXPECT_FALSE(store.recordTempoSubplace("new"));
    // Removing a key counts as a write, so it is refused and reported as well.
    EXPECT_FALSE(store.recordTempoSubplace(std::nullopt));
    EXPECT_FALSE(store.recordPendingAction(MetronomeWidgetPendingAction::openPresets(), "new"));
    EXPECT_FALSE(store.recordPendingAction(std::nullopt, std::nullopt));
    EXPECT_EQ(suite.dictionaryRepresentation(), before);
    suite.refuseWrites(false);
    // The same store object works again once the suite accepts writes; a refusal leaves nothing
    // behind in it.
    EXPECT_TRUE(store.recordTempoSubplace("new"));
    EXPECT_EQ(suite.string(StoreKeys::bpmSubplace), "new");
}

TEST_F(MetronomeWidgetStoreTest, PracticeStatsAreAnObjectOfIntegersOrEmpty) {
    EXPECT_TRUE(store.readPracticeStats().empty());
    // One bad member empties the whole result: 1800 next to 1.5 gives no days at all, not the one
    // good day. A whole number written as 1800.0 is accepted, and of two equal keys the first wins
    // (1, not 2). 99999999999999999999 is beyond 64 bits and rejected, while 1000000000000000000
    // fits. A leading zero, as in 0180, is not valid JSON.
    const struct {
        const char* json;
        PracticeStats expected;
    } cases[] = {
        {R"({"2025-06-02":1800,"2025-06-04":600})", {{"2025-06-02", 1800}, {"2025-06-04", 600}}},
        {R"({"2025-06-02":1800.0})", {{"2025-06-02", 1800}}},
        {R"({"2025-06-02":1,"2025-06-02":2})", {{"2025-06-02", 1}}},
        {R"({})", {}},
        {R"([1,2])", {}},
        {R"({"2025-06-02":"1800"})", {}},
        {R"({"2025-06-02":1800,"2025-06-03":1.5})", {}},
        {R"({"2025-06-02":null})", {}},
        {R"({"2025-06-02":99999999999999999999})", {}},
        {"not json", {}},
        // Read quickly or by the full reader, the same.
        {" {\n \"2025-06-04\" : 600 ,\t\"2025-06-02\":-5 } ", {{"2025-06-02", -5}, {"2025-06-04", 600}}},
        {R"({"2025-06-02":0180})", {}},
        {R"({"2025-06-02":1800}x)", {}},
        {R"({"2025-06-02":1000000000000000000})", {{"2025-06-02", 1000000000000000000}}},
        {R"({"2025-06-02":1,"día":2})", {{"2025-06-02", 1}, {"día", 2}}},
    };
    for (const auto& c : cases) {
        plantText(StoreKeys::practiceStats, c.json);
        EXPECT_EQ(store.readPracticeStats(), c.expected) << c.json;
    }
    // Encoded and read back whatever the keys hold.
    const PracticeStats odd{{"2025-06-02", 1}, {"quote\"back\\slash", 2}, {"día", 3}, {"tab\t", -4}};
    // Quotes, backslashes and tabs must be escaped in JSON text, so the encoder cannot copy keys
    // through unchanged. Both functions are static and need no suite.
    EXPECT_EQ(MetronomeWidgetStore::decodePracticeStats(MetronomeWidgetStore::encodePracticeStats(odd)), odd);
}
