/*
 * Pins the JSON form of a pending action and how the store keeps it beside its subplace. The first
 * tests use the JSON layer alone, covering encoding, decoding and the text of the decoding error.
 * The last one records actions through the store and inspects the raw suite, where action and
 * subplace sit under two keys that have to change together.
 */
#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "platform/foundation/Json.h"
#include "tests/MetronomeWidgets/StoreFixture.h"

using namespace metronome;
using platform::json::DecodingError;
using platform::json::Json;
using platform::store::Value;

namespace {

// Parsed during static initialization, before the tests run; the dereference requires the text to
// be a valid UUID.
const UUID presetA = *UUID::parse("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");

std::string encoded(const MetronomeWidgetPendingAction& action) {
    return platform::json::serialize(Json(action));
}

} // namespace

// A case without a value still carries an empty object, and a preset's id sits under "_0". Whole
// strings are compared, so added whitespace or members would fail.
TEST(MetronomeWidgetPendingAction, EncodesOneMemberNamedAfterItsCase) {
    EXPECT_EQ(encoded(MetronomeWidgetPendingAction::practice()), R"({"practice":{}})");
    EXPECT_EQ(encoded(MetronomeWidgetPendingAction::openPresets()), R"({"openPresets":{}})");
    EXPECT_EQ(encoded(MetronomeWidgetPendingAction::playPreset(presetA)),
              R"({"playPreset":{"_0":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1"}})");
    EXPECT_EQ(encoded(MetronomeWidgetPendingAction::applyPreset(presetA)),
              R"({"applyPreset":{"_0":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1"}})");
}

TEST(MetronomeWidgetPendingAction, DecodesExactlyOneKnownCase) {
    // Unknown members are skipped, both beside the case and inside its object, so "practice" with
    // "note" is still one case. A lower-case id equals the upper-case constant. A missing or
    // malformed id, or an array where an object belongs, gives no action.
    const struct {
        const char* json;
        std::optional<MetronomeWidgetPendingAction> expected;
    } cases[] = {
        {R"({"practice":{}})", MetronomeWidgetPendingAction::practice()},
        {R"({"practice":{},"note":1})", MetronomeWidgetPendingAction::practice()},
        {R"({"openPresets":{"ignored":true}})", MetronomeWidgetPendingAction::openPresets()},
        {R"({"playPreset":{"_0":"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa1"}})",
         MetronomeWidgetPendingAction::playPreset(presetA)},
        {R"({"applyPreset":{"_0":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1"}})",
         MetronomeWidgetPendingAction::applyPreset(presetA)},
        {R"({"playPreset":{}})", std::nullopt},
        {R"({"playPreset":{"_0":"nope"}})", std::nullopt},
        {R"({"practice":[]})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::json::decodeIfValid<MetronomeWidgetPendingAction>(c.json), c.expected) << c.json;
    }
    // Re-encoding writes the id upper-case.
    EXPECT_EQ(encoded(platform::json::decode<MetronomeWidgetPendingAction>(
                  R"({"playPreset":{"_0":"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa1"}})")),
              R"({"playPreset":{"_0":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1"}})");
}

TEST(MetronomeWidgetPendingAction, NoneOrSeveralCasesFailWithThePlatformsMessage) {
    // Only known names are counted: the first and last inputs hold zero cases, the middle one two,
    // and all must give the same message.
    for (const char* json : {"{}", R"({"practice":{},"openPresets":{}})", R"({"note":1})"}) {
        try {
            platform::json::decode<MetronomeWidgetPendingAction>(json);
            // Reached only when decoding returned normally; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << json;
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
}

using PendingActionStoreTest = StoreFixture;

TEST_F(PendingActionStoreTest, RecordingKeepsNoStaleSubplace) {
    EXPECT_TRUE(
        store.recordPendingAction(MetronomeWidgetPendingAction::openPresets(), "widget_homescreen_preset_play_medium"));
    EXPECT_EQ(suite.string(StoreKeys::pendingActionSubplace), "widget_homescreen_preset_play_medium");
    // The action is stored as data holding its JSON bytes, not as a string value.
    EXPECT_EQ(suite.data(StoreKeys::pendingAction), platform::foundation::dataFromString(R"({"openPresets":{}})"));

    // An empty subplace removes the earlier one.
    EXPECT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::practice(), ""));
    EXPECT_EQ(suite.data(StoreKeys::pendingAction), platform::foundation::dataFromString(R"({"practice":{}})"));
    EXPECT_FALSE(suite.object(StoreKeys::pendingActionSubplace));

    // Records a subplace again so that the next call, which passes none, has an old one to remove.
    EXPECT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::practice(), "x"));
    EXPECT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::playPreset(presetA), std::nullopt));
    EXPECT_FALSE(suite.object(StoreKeys::pendingActionSubplace));

    // No action clears both.
    EXPECT_TRUE(store.recordPendingAction(MetronomeWidgetPendingAction::practice(), "x"));
    // Without an action the given subplace is dropped too, so no subplace is left without its
    // action.
    EXPECT_TRUE(store.recordPendingAction(std::nullopt, "ignored"));
    EXPECT_FALSE(suite.object(StoreKeys::pendingAction));
    EXPECT_FALSE(suite.object(StoreKeys::pendingActionSubplace));
}
