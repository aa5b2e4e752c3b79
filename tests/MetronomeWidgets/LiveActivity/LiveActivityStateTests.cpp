// The Live Activity's content state as the platform codes it, and its daily total: the timer, its
// text and what is spoken.

#include <fstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"
#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/StringTables.h"
#include "tests/TempDir.h"

using namespace metronome;

namespace {

// Doubles as the exact text expected back from serialize, so the order of the keys and the lack of
// spaces matter. Its 754 seconds are the 12:34 of the tests below.
const char* const paused = R"({"bpm":120,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                           R"("accents":["hardDownbeat","beat","beat","beat"],"dailyTotalFrozenSeconds":754})";

ContentState state(const std::string& json) {
    return platform::json::decode<ContentState>(json);
}

} // namespace

TEST(ContentState, CodesAsThePlatformDoes) {
    const auto s = state(paused);
    EXPECT_FALSE(s.dailyTotalStart);
    EXPECT_EQ(s.accents, (std::vector{LiveActivityAccentKind::hardDownbeat, LiveActivityAccentKind::beat,
                                      LiveActivityAccentKind::beat, LiveActivityAccentKind::beat}));
    // Compared as text: the absent start and end dates must be left out, not written as null.
    EXPECT_EQ(platform::json::serialize(platform::json::Json(s)), paused);

    // A missing dailyTotalFrozenSeconds decodes as 0. The accents may be empty, but their key has
    // to be there, as the first of the bad strings shows.
    const auto minimal =
        state(R"({"bpm":1,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":8,"accents":[]})");
    EXPECT_EQ(minimal.dailyTotalFrozenSeconds, 0);
    EXPECT_TRUE(minimal.accents.empty());
    // This round trip is compared by value, with one fractional and one whole date, so it doesn't
    // depend on how dump writes numbers.
    const auto timed = state(R"({"bpm":1,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":8,"accents":[],)"
                             R"("dailyTotalStart":10.5,"dailyTotalEnd":20})");
    EXPECT_EQ(state(platform::json::Json(timed).dump()), timed);

    // In turn: no accents key, an unknown accent name, and a tempo that isn't an integer. None of
    // them falls back to a default; decoding throws.
    for (const char* bad :
         {R"({"bpm":1,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":8})",
          R"({"bpm":1,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":8,"accents":["loud"]})",
          R"({"bpm":1.5,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":8,"accents":[]})"}) {
        EXPECT_THROW(state(bad), platform::json::DecodingError) << bad;
    }
    EXPECT_EQ(platform::json::decode<MetronomeActivityAttributes>(R"({"sessionID":"s-1"})").sessionID, "s-1");
    EXPECT_THROW(platform::json::decode<MetronomeActivityAttributes>("{}"), platform::json::DecodingError);
}

TEST(ContentState, StaleAndPlayingIsDrawnPaused) {
    auto playing = state(paused);
    playing.isPlaying = true;
    playing.dailyTotalStart = Date(100);
    playing.dailyTotalEnd = Date(200);
    // Adjusting stops playback and drops both dates but leaves the frozen total as it was: 754
    // stays 754 although the dates lie 100 seconds apart. A state that is already paused comes
    // back equal.
    const auto drawn = playing.staleAdjusted();
    EXPECT_FALSE(drawn.isPlaying);
    EXPECT_FALSE(drawn.dailyTotalStart);
    EXPECT_FALSE(drawn.dailyTotalEnd);
    EXPECT_EQ(drawn.dailyTotalFrozenSeconds, 754);
    EXPECT_EQ(drawn.accents, playing.accents);
    EXPECT_EQ(state(paused).staleAdjusted(), state(paused));
}

TEST(ContentState, AccentsCountForEqualityAndHashing) {
    auto a = state(paused);
    auto b = a;
    EXPECT_EQ(std::hash<ContentState>{}(a), std::hash<ContentState>{}(b));
    b.accents.back() = LiveActivityAccentKind::pause;
    EXPECT_NE(a, b);
    // C++ lets unequal values share a hash, so this holds only as long as the accents are mixed
    // into it. The two states differ in nothing but their last accent.
    EXPECT_NE(std::hash<ContentState>{}(a), std::hash<ContentState>{}(b));
    std::unordered_set<ContentState> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(DailyTotalDurationFormat, WritesMinutesAndSeconds) {
    const DailyTotalDurationFormat f;
    // The second part of a duration is in attoseconds, so 59 s and 9e17 is 59.9 s, which is cut to
    // 00:59 and not rounded up. Minutes never roll over into hours: 59999 = 999 * 60 + 59 gives
    // 999:59, and from 60000 on the text is >16h. Negative durations are written by magnitude,
    // including INT64_MIN, whose magnitude doesn't fit in 64 signed bits.
    const struct {
        Duration duration;
        const char* text;
    } cases[] = {
        {{0, 0}, "00:00"},     {{59, 900'000'000'000'000'000}, "00:59"},
        {{61, 0}, "01:01"},    {{3600, 0}, "60:00"},
        {{5999, 0}, "99:59"},  {{6000, 0}, "100:00"},
        {{7200, 0}, "120:00"}, {{59999, 0}, "999:59"},
        {{60000, 0}, ">16h"},  {{INT64_MAX, 0}, ">16h"},
        {{-61, 0}, "01:01"},   {{INT64_MIN, 0}, ">16h"},
    };
    for (const auto& c : cases) EXPECT_EQ(f.format(c.duration), c.text) << c.duration.seconds;
    // Unlike format, text stops at zero for negative seconds: -5 gives 00:00, not 00:05.
    EXPECT_EQ(DailyTotalDurationFormat::text(-5), "00:00");
    EXPECT_EQ(DailyTotalDurationFormat::text(INT64_MIN), "00:00");
}

TEST(DailyTotalDurationFormat, ReportsWhereTheTextChanges) {
    const DailyTotalDurationFormat f;
    // 60000 is the last input at which the text changes, from 999:59 to >16h; from there on no
    // later change is reported.
    EXPECT_EQ(f.discreteInputAfter(Duration::ofSeconds(59999)), Duration::ofSeconds(60000));
    EXPECT_FALSE(f.discreteInputAfter(Duration::ofSeconds(60000)));
    EXPECT_FALSE(f.discreteInputAfter(Duration::ofSeconds(INT64_MAX)));
    EXPECT_FALSE(f.discreteInputAfter(Duration::ofSeconds(INT64_MIN)));
    // Half a second already reads 00:00, so there is no earlier change to report.
    EXPECT_FALSE(f.discreteInputBefore({0, 500'000'000'000'000'000}));
    EXPECT_EQ(f.discreteInputBefore(Duration::ofSeconds(1)), Duration::ofSeconds(0));
    EXPECT_EQ(f.discreteInputBefore(Duration::ofSeconds(INT64_MIN)), Duration::ofSeconds(INT64_MAX));
    // The format carries no settings: it encodes as an empty object, and decoding accepts even an
    // array.
    EXPECT_EQ(platform::json::Json(f).dump(), "{}");
    EXPECT_EQ(platform::json::decode<DailyTotalDurationFormat>("[1,2]"), f);
}

TEST(DailyTotalTimer, RunsFromStartOrStandsAtTheFrozenTotal) {
    auto s = state(paused);
    // A paused timer is anchored at date 0 with its third date at the frozen total, so the
    // distance between the two, 754 s, is what it shows. The end lies 60000 s after the start,
    // where the text format overflows.
    EXPECT_EQ(dailyTotalTimer(s), (DailyTotalTimer{Date(0), Date(60000), Date(754)}));
    s.isPlaying = true;
    s.dailyTotalStart = Date(1000);
    EXPECT_EQ(dailyTotalTimer(s), (DailyTotalTimer{Date(1000), Date(61000), std::nullopt}));
    s.dailyTotalEnd = Date(2000);
    // An explicit end replaces the default of start + 60000.
    EXPECT_EQ(dailyTotalTimer(s).end, Date(2000));
}

TEST(DailyTotalTimer, SpeaksTheFrozenTotal) {
    auto s = state(paused);
    s.isPlaying = true;
    s.dailyTotalStart = Date(1000);
    // The spoken value comes from the frozen total even while the timer runs from a start date. At
    // 60000 there is none, and the label below speaks the overflow text instead; negative totals
    // are spoken as 00:00, where format would say 00:30 for -30.
    EXPECT_EQ(dailyTotalSpokenValue(s), "12:34");
    s.dailyTotalFrozenSeconds = 60000;
    EXPECT_FALSE(dailyTotalSpokenValue(s));
    s.dailyTotalFrozenSeconds = -30;
    EXPECT_EQ(dailyTotalSpokenValue(s), "00:00");
    s.dailyTotalFrozenSeconds = INT64_MIN;
    EXPECT_EQ(dailyTotalSpokenValue(s), "00:00");
    EXPECT_EQ(DailyTotalDurationFormat().format(Duration::ofSeconds(-30)), "00:30");
}

TEST(DailyTotalTimer, TheLabelIsLocalizedAndSafe) {
    const TempDir dir;
    // The temporary stream is closed at the end of this statement, so the catalog is complete on
    // disk before StringTables is given the directory. The French entry asks for three arguments
    // where one is supplied, and Japanese is absent.
    std::ofstream(dir / "MetronomeLiveActivityExpandedContent.xcstrings") << R"({"sourceLanguage":"en","strings":{
        "MetronomeLiveActivityExpandedContent.accessibility.dailyTotal":{"localizations":{
            "en":{"stringUnit":{"state":"translated","value":"Practiced today: %@"}},
            "de":{"stringUnit":{"state":"translated","value":"Heute geübt: %1$@"}},
            "fr":{"stringUnit":{"state":"translated","value":"Aujourd'hui : %@ %@ %lld"}}}},
        "MetronomeLiveActivityExpandedContent.label.overflow":{"localizations":{
            "en":{"stringUnit":{"state":"translated","value":"16h+"}}}}},"version":"1.0"})";
    const platform::foundation::StringTables strings(dir.path());
    auto s = state(paused);
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "en_US"), "Practiced today: 12:34");
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "de_DE"), "Heute geübt: 12:34");
    // A translation that asks for more than it is given falls back to English.
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "fr"), "Practiced today: 12:34");
    // 70000 is past the limit of 60000, so the overflow text fills the placeholder. Japanese has
    // no entry and takes the source language, English, for both strings.
    s.dailyTotalFrozenSeconds = 70000;
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "ja"), "Practiced today: 16h+");
}
