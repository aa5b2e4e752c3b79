/*
 * Checks the snapshot's JSON form, the two ways of reading it, and the small queries and shared
 * instances the snapshot offers. The platform reader decodes a text whole; the store's
 * decodeSnapshot keeps only the first presets asked for but must accept and refuse exactly the
 * same texts, so the first reader's result, cut to length, is the expected value for the second.
 * Short texts cover the rules for members, and texts of 400 presets reach the fast reader.
 * sample() and empty() each hand out one shared object, so a test copies it before changing it.
 */
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "platform/foundation/Json.h"

using namespace metronome;
using platform::foundation::FixedClock;
using platform::json::DecodingError;
using platform::json::Json;

namespace {

// Has every required member and neither optional one, with the preset's id in lower case. It must
// end in its closing brace, which withMember() cuts off.
const char* const minimalSnapshot = R"({"bpm":96,"isPlaying":true,"timeSignatureTop":7,"timeSignatureBottom":8,
    "presets":[{"id":"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa1","displayName":"Odd","bpm":96,"timeSignatureTop":7,
    "timeSignatureBottom":8,"subdivisionImageName":"Subdivisions/4_1","accents":[2,0,1]}],
    "totalPresetCount":9,"updatedAt":0})";

// Swaps the last character for a comma, the new member and a new brace, so `json` must be an
// object with at least one member and nothing after it.
std::string withMember(const std::string& json, const std::string& member) {
    return json.substr(0, json.size() - 1) + "," + member + "}";
}

} // namespace

TEST(MetronomeWidgetSnapshot, EncodesAsThePlatformDoes) {
    MetronomeWidgetSnapshot snapshot = MetronomeWidgetSnapshot::sample(FixedClock(Date(788918400)));
    snapshot.presets.resize(1);
    // The sample keeps the time of the clock that first asked for it, perhaps in another test, so
    // the date is set here rather than relied on.
    snapshot.updatedAt = Date(788918400);
    // The text is compared whole, so the order of members counts too. The unset optionals do not
    // appear, and the total stays 6 though the list was cut to one.
    EXPECT_EQ(platform::json::serialize(Json(snapshot)),
              R"({"bpm":120,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[{"id":)"
              R"("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":"Warm-up","bpm":80,"timeSignatureTop":4,)"
              R"("timeSignatureBottom":4,"subdivisionImageName":"Subdivisions/4_1","accents":[2,1,1,1]}],)"
              R"("totalPresetCount":6,"updatedAt":788918400})");
}

TEST(MetronomeWidgetSnapshot, DecodesWithoutOptionalsAndWritesThemBackOut) {
    const auto snapshot = platform::json::decode<MetronomeWidgetSnapshot>(minimalSnapshot);
    EXPECT_FALSE(snapshot.activePresetID);
    EXPECT_FALSE(snapshot.playbackEndsAt);
    // "updatedAt": 0 is the reference date, 2001, not 1970.
    EXPECT_EQ(snapshot.updatedAt.isoString(), "2001-01-01T00:00:00.000Z");
    // A lower-case id reads as the same UUID and is written back upper-case.
    EXPECT_EQ(snapshot.presets.at(0).id.uuidString(), "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    // Unset optionals are left out, not written as null, although null is accepted when reading.
    const Json again = snapshot;
    EXPECT_FALSE(again.contains("activePresetID"));
    EXPECT_FALSE(again.contains("playbackEndsAt"));
    EXPECT_EQ(again["presets"][0]["id"], "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    EXPECT_EQ(platform::json::decode<MetronomeWidgetSnapshot>(again.dump()), snapshot);
}

TEST(MetronomeWidgetSnapshot, OptionalsRoundTrip) {
    // The half second in 12.5 shows that fractions of a second survive the round trip.
    auto snapshot = platform::json::decode<MetronomeWidgetSnapshot>(withMember(
        minimalSnapshot, R"("activePresetID":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","playbackEndsAt":12.5)"));
    EXPECT_EQ(snapshot.activePresetID->uuidString(), "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    EXPECT_EQ(snapshot.playbackEndsAt, Date(12.5));
    EXPECT_EQ(platform::json::decode<MetronomeWidgetSnapshot>(Json(snapshot).dump()), snapshot);
}

TEST(MetronomeWidgetSnapshot, DecodesAllOrNothing) {
    const std::string base = minimalSnapshot;
    // A number counts as an integer by its value: 96.0 is read, while 96.5, the text "96" and
    // 1e19, beyond 64 bits, are refused. Null is fine for an optional member but not for
    // isPlaying. An optional member with a malformed value fails the whole snapshot instead of
    // being taken as absent, whereas unknown members are ignored.
    const struct {
        std::string json;
        bool decodes;
    } cases[] = {
        {withMember(base, R"("activePresetID":null,"playbackEndsAt":null)"), true},
        {withMember(base, R"("extra":true,"another":{"x":[1]})"), true},
        {R"({"bpm":96.0,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[],)"
         R"("totalPresetCount":0,"updatedAt":1})",
         true},
        // A preset with an extra member still decodes.
        {R"({"bpm":1,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[{"id":)"
         R"("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":"x","bpm":1,"timeSignatureTop":1,)"
         R"("timeSignatureBottom":1,"subdivisionImageName":"s","accents":[],"favourite":true}],)"
         R"("totalPresetCount":0,"updatedAt":1})",
         true},
        {R"({"bpm":96,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[],)"
         R"("totalPresetCount":0})",
         false}, // no updatedAt
        {R"({"bpm":1,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[{"id":)"
         R"("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":"x","bpm":1,"timeSignatureTop":1,)"
         R"("timeSignatureBottom":1,"subdivisionImageName":"s"}],"totalPresetCount":0,"updatedAt":1})",
         false}, // a preset without accents
        {withMember(base, R"("activePresetID":"not-a-uuid")"), false},
        {withMember(base, R"("playbackEndsAt":"soon")"), false},
        {R"({"bpm":96.5,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[],)"
         R"("totalPresetCount":0,"updatedAt":1})",
         false},
        {R"({"bpm":"96","isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[],)"
         R"("totalPresetCount":0,"updatedAt":1})",
         false},
        {R"({"bpm":1e19,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[],)"
         R"("totalPresetCount":0,"updatedAt":1})",
         false},
        {R"({"bpm":96,"isPlaying":null,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[],)"
         R"("totalPresetCount":0,"updatedAt":1})",
         false},
        {"[]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::json::decodeIfValid<MetronomeWidgetSnapshot>(c.json).has_value(), c.decodes) << c.json;
        // Keeping only the first presets decodes every one all the same.
        const auto bytes = platform::foundation::dataFromString(c.json);
        EXPECT_EQ(MetronomeWidgetStore::decodeSnapshot(bytes, 0).has_value(), c.decodes) << c.json;
    }
}

TEST(MetronomeWidgetSnapshot, KeepingTheFirstPresetsDecodesTheRest) {
    // Five presets; the fourth is broken in one case.
    std::string presets;
    for (int i = 1; i <= 5; ++i) {
        presets +=
            std::string(i > 1 ? "," : "") + R"({"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA)" + std::to_string(i) +
            R"(","displayName":"p)" + std::to_string(i) +
            R"(","bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,"subdivisionImageName":"s","accents":[1]})";
    }
    // The total is fixed at 5, so keeping fewer presets must leave it as written.
    const auto snapshotWith = [](const std::string& list) {
        return R"({"bpm":96,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[)" + list +
               R"(],"totalPresetCount":5,"updatedAt":1})";
    };
    const auto whole = platform::json::decode<MetronomeWidgetSnapshot>(snapshotWith(presets));
    for (const std::size_t kept : {0u, 3u, 5u, 9u}) {
        SCOPED_TRACE(kept);
        auto expected = whole;
        // Without the minimum, resizing to 9 would add four default presets to the expected list.
        expected.presets.resize(std::min<std::size_t>(kept, 5));
        EXPECT_EQ(
            MetronomeWidgetStore::decodeSnapshot(platform::foundation::dataFromString(snapshotWith(presets)), kept),
            expected);
    }
    std::string broken = presets;
    // Overwrites the first eight characters of the fourth id, which is then no UUID. Only three
    // presets are to be kept, yet the broken one after them must still fail the snapshot.
    broken.replace(broken.find("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA4"), 8, "nonsense");
    EXPECT_FALSE(MetronomeWidgetStore::decodeSnapshot(platform::foundation::dataFromString(snapshotWith(broken)), 3));
}

namespace {

// A snapshot of `count` presets, large enough that they are read by the fast reader (simdjson);
// the preset at `odd` has `members` of its own (the rest of it as every other).
std::string manyPresets(int count, int odd, const std::string& members) {
    // The members every preset has after its id and name. `members` takes their place in the odd
    // one, so it must bring all of them itself, with no comma at either end.
    const std::string plain = R"("bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                              R"("subdivisionImageName":"Subdivisions/4_1","accents":[2,1,1,1])";
    std::string text = R"({"bpm":96,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,"presets":[)";
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        if (i > 0) text += ',';
        text += R"({"id":"00000000-0000-4000-8000-)";
        // The last group of a UUID has twelve digits: for i = 250, nine zeros go before the number
        // to give 000000000250.
        text.append(12 - number.size(), '0');
        text += number;
        text += R"(","displayName":"Preset )";
        text += number;
        text += R"(",)";
        // With `odd` at -1 no index matches and every preset is plain.
        text += i == odd ? members : plain;
        text += '}';
    }
    return text + R"(],"totalPresetCount":)" + std::to_string(count) + R"(,"updatedAt":1})";
}

std::string nestedArrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

// Where simdjson and the platform reader could differ, a large snapshot decodes as the platform
// reader decodes it whole: the same presets, or none.
TEST(MetronomeWidgetSnapshot, ALargeSnapshotDecodesAsTheWholeReaderDecodesIt) {
    const std::string rest = R"("timeSignatureTop":4,"timeSignatureBottom":4,"subdivisionImageName":"s","accents":[1])";
    const struct {
        std::string members;
        bool decodes;
    } cases[] = {
        {R"("bpm":90,)" + rest, true},
        // A repeated member keeps its first value, but the rest must still be JSON.
        {R"("bpm":120,"bpm":"fast",)" + rest, true},
        {R"("bpm":120,"displayName":"\xC3",)" + rest, false},
        // Numbers: exponents, -0, and integers beyond 64 bits (which simdjson does not read).
        {R"("bpm":1.2e2,)" + rest, true},
        {R"("bpm":-0,)" + rest, true},
        {R"("bpm":120.5,)" + rest, false},
        {R"("bpm":9223372036854775808,)" + rest, false},
        {R"("bpm":-9223372036854775809,)" + rest, false},
        {R"("bpm":18446744073709551616,)" + rest, false},
        {R"("bpm":1e400,)" + rest, false},
        {R"("bpm":90,"note":18446744073709551616,)" + rest, true},
        // Strings: surrogates paired or lone, UTF-8 well-formed or not.
        {R"("bpm":90,"note":"\ud83c\udfb5",)" + rest, true},
        {R"("bpm":90,"note":"\ud83c",)" + rest, false},
        {"\"bpm\":90,\"note\":\"\xED\xA0\x80\"," + rest, false},
        // Nesting: the preset is at the third level, so an unknown member may nest 509 deep.
        {R"("bpm":90,"extra":)" + nestedArrays(509) + "," + rest, true},
        {R"("bpm":90,"extra":)" + nestedArrays(510) + "," + rest, false},
        // What looks like the end of a preset inside its strings.
        {R"("bpm":90,"note":"},{\"id\":1}],",)" + rest, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members.substr(0, 80));
        // The odd preset sits far behind the first three, so with 0 or 3 kept its faults must be
        // found in a part that is otherwise skipped.
        const std::string text = manyPresets(400, 250, c.members);
        // A shorter text would not reach the fast reader, and the comparison below would prove
        // nothing about it.
        ASSERT_GE(text.size(), platform::json::detail::ArrayReading{}.fastFrom);
        // The platform reader, the whole text at once.
        const auto whole = platform::json::decodeIfValid<MetronomeWidgetSnapshot>(text);
        EXPECT_EQ(whole.has_value(), c.decodes);
        for (const std::size_t kept : {0u, 3u, 400u}) {
            auto expected = whole;
            // Each round cuts its own copy of `whole`. If the text does not decode there is
            // nothing to cut, and decodeSnapshot has to return nothing as well.
            if (expected) expected->presets.resize(std::min<std::size_t>(kept, expected->presets.size()));
            EXPECT_EQ(MetronomeWidgetStore::decodeSnapshot(platform::foundation::dataFromString(text), kept), expected)
                << kept;
        }
    }
    // The text around the presets.
    const std::string text = manyPresets(400, -1, "");
    // A byte order mark and surrounding white space are accepted; anything else after the object,
    // or an object cut short, is refused.
    for (const auto& [whole, decodes] : std::vector<std::pair<std::string, bool>>{
             {"\xEF\xBB\xBF" + text, true}, // a byte order mark
             {" \n" + text + "\t", true},
             {text + " x", false},
             {text.substr(0, text.size() - 1), false},
             {text.substr(0, text.size() / 2), false},
             {"", false},
         }) {
        // Most variants differ at their end, so the trace shows the last 20 characters. The size
        // test keeps the unsigned subtraction from wrapping on a shorter text, where substr would
        // throw.
        SCOPED_TRACE(whole.substr(whole.size() > 20 ? whole.size() - 20 : 0));
        const auto expected = platform::json::decodeIfValid<MetronomeWidgetSnapshot>(whole);
        EXPECT_EQ(expected.has_value(), decodes);
        EXPECT_EQ(MetronomeWidgetStore::decodeSnapshot(platform::foundation::dataFromString(whole), 400), expected);
    }
}

TEST(MetronomeWidgetSnapshot, PresetPlayingTest) {
    const UUID id = *UUID::parse("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    const UUID other = *UUID::parse("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2");
    // Both conditions must hold: an id that is still active after playback stops does not count,
    // nor does playback with no active preset or with another one.
    const struct {
        bool playing;
        std::optional<UUID> active;
        bool expected;
    } cases[] = {
        {false, id, false},
        {true, std::nullopt, false},
        {true, other, false},
        {true, id, true},
    };
    for (const auto& c : cases) {
        MetronomeWidgetSnapshot snapshot;
        snapshot.isPlaying = c.playing;
        snapshot.activePresetID = c.active;
        EXPECT_EQ(snapshot.isPlayingPreset(id), c.expected);
    }
}

TEST(MetronomeWidgetSnapshot, SampleAndEmptyAreMadeOnceOnFirstUse) {
    FixedClock clock(Date(1000));
    // Collects the addresses the threads were given; a single one at the end means they all share
    // one object.
    std::set<const MetronomeWidgetSnapshot*> seen;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            const auto* sample = &MetronomeWidgetSnapshot::sample(clock);
            // The lock guards only the set. sample() is called before it is taken, so that the
            // threads can meet in that call instead of queueing for it.
            std::lock_guard lock(mutex);
            seen.insert(sample);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(seen.size(), 1u);

    const Date first = MetronomeWidgetSnapshot::sample(clock).updatedAt;
    clock.advance(3600);
    // A sample built anew on each call would now carry a date 3600 s later.
    EXPECT_EQ(MetronomeWidgetSnapshot::sample(clock).updatedAt, first);

    const auto& sample = MetronomeWidgetSnapshot::sample(clock);
    EXPECT_EQ(sample.bpm, 120);
    EXPECT_FALSE(sample.isPlaying);
    // The total is a number of its own and may exceed the presets held, here 6 against 3.
    EXPECT_EQ(sample.totalPresetCount, 6);
    ASSERT_EQ(sample.presets.size(), 3u);
    const auto& focus = sample.presets[2];
    EXPECT_EQ(focus.displayName, "Focus");
    EXPECT_EQ(focus.bpm, 140);
    EXPECT_EQ(focus.timeSignatureTop, 3);
    EXPECT_EQ(focus.timeSignatureBottom, 4);
    EXPECT_EQ(focus.accents, (std::vector<std::int64_t>{2, 1, 1}));
    EXPECT_EQ(focus.subdivisionImageName, "Subdivisions/4_1");
    EXPECT_EQ(sample.presets[1].accents, (std::vector<std::int64_t>{2, 1, 0, 1}));

    const auto& empty = MetronomeWidgetSnapshot::empty(clock);
    EXPECT_TRUE(empty.presets.empty());
    EXPECT_EQ(empty.totalPresetCount, 0);
    EXPECT_EQ(empty.bpm, 120);
    // Comparing addresses shows that the same object comes back, which equal contents alone would
    // not.
    EXPECT_EQ(&MetronomeWidgetSnapshot::empty(clock), &empty);
}
