/*
 * Checks the widget bundle's entries, the JSON form and value semantics of the Live Activity
 * state, the daily total shown from it, and the string tables that supply its texts. The state
 * tests decode `paused` through state() and change single fields of their copy, so what they
 * expect follows from its 754 frozen seconds, 12:34 as text. The string table tests write a small
 * catalog into a temporary folder first and then open StringTables on that folder. The last test
 * compares the built-in plural rules with ICU's and needs the ICU library present.
 */
#include <fstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"
#include "platform/foundation/ICULibrary.h"
#include "platform/foundation/Json.h"
#include "tests/TempDir.h"

using namespace metronome;
using platform::widgetkit::ActivityConfiguration;
using platform::widgetkit::StaticConfiguration;
using platform::widgetkit::WidgetFamily;

TEST(MetronomeWidgetsBundle, ListsFiveEntriesInOrder) {
    // The order is part of the contract here: entries are matched by index, four static widgets
    // and then the activity.
    const auto body = MetronomeWidgetsBundle().body();
    ASSERT_EQ(body.size(), 5u);
    const struct {
        const char* kind;
        std::vector<WidgetFamily> families;
        bool marginsDisabled;
    } expected[] = {
        {"MetronomeControlWidget", {WidgetFamily::systemSmall, WidgetFamily::systemMedium}, true},
        {"MetronomePresetsWidget", {WidgetFamily::systemMedium, WidgetFamily::systemLarge}, true},
        {"MetronomePracticeWidget",
         {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::accessoryRectangular},
         true},
        {"MetronomeLockScreenWidget", {WidgetFamily::accessoryCircular}, false},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        // std::get throws when the entry is the other kind of configuration, so this line also
        // checks that the first four are static widgets.
        const auto& widget = std::get<StaticConfiguration>(body[i]);
        EXPECT_EQ(widget.kind, expected[i].kind);
        EXPECT_EQ(widget.supportedFamilies, expected[i].families);
        EXPECT_EQ(widget.contentMarginsDisabled, expected[i].marginsDisabled);
        // Gallery texts are found by the widget's kind alone: MetronomeControlWidget has the key
        // "MetronomeControlWidget.gallery.displayName" in the table "MetronomeControlWidget".
        // Renaming a kind therefore means renaming its table and keys too.
        EXPECT_EQ(widget.displayName.key, std::string(expected[i].kind) + ".gallery.displayName");
        EXPECT_EQ(widget.description.key, std::string(expected[i].kind) + ".gallery.description");
        EXPECT_EQ(widget.displayName.table, expected[i].kind);
    }
    EXPECT_EQ(std::get<ActivityConfiguration>(body[4]).attributesType, "MetronomeActivityAttributes");
}

namespace {

// Written exactly as the serializer writes it, with this key order and no spaces, because the
// coding test compares the output with this text character by character. The start and end dates
// are left out, which is how a state without them is coded.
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
    // A full round trip: absent dates must stay absent rather than come back as null, or the text
    // would differ.
    EXPECT_EQ(platform::json::serialize(platform::json::Json(s)), paused);

    // The least a state can be decoded from. The frozen total may be missing and is then 0; the
    // accents may be an empty list but, as the first bad text below shows, not missing.
    const auto minimal =
        state(R"({"bpm":1,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":8,"accents":[]})");
    EXPECT_EQ(minimal.dailyTotalFrozenSeconds, 0);
    EXPECT_TRUE(minimal.accents.empty());
    const auto timed = state(R"({"bpm":1,"isPlaying":true,"timeSignatureTop":3,"timeSignatureBottom":8,"accents":[],)"
                             R"("dailyTotalStart":10.5,"dailyTotalEnd":20})");
    // Fractional dates such as 10.5 must survive coding, as must both optional dates when they are
    // set.
    EXPECT_EQ(state(platform::json::Json(timed).dump()), timed);

    // Refused in turn: no accents, an accent name that is not known, and a bpm that is not a whole
    // number. The decoder throws rather than dropping the accent or rounding 1.5.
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
    // Playing with a running timer is the case that staleness changes: the flag and both dates go,
    // while the frozen total and the accents stay, so the view stands at 754 seconds.
    playing.isPlaying = true;
    playing.dailyTotalStart = Date(100);
    playing.dailyTotalEnd = Date(200);
    const auto drawn = playing.staleAdjusted();
    EXPECT_FALSE(drawn.isPlaying);
    EXPECT_FALSE(drawn.dailyTotalStart);
    EXPECT_FALSE(drawn.dailyTotalEnd);
    EXPECT_EQ(drawn.dailyTotalFrozenSeconds, 754);
    EXPECT_EQ(drawn.accents, playing.accents);
    // A state that is already paused comes back unchanged.
    EXPECT_EQ(state(paused).staleAdjusted(), state(paused));
}

TEST(ContentState, AccentsCountForEqualityAndHashing) {
    auto a = state(paused);
    auto b = a;
    EXPECT_EQ(std::hash<ContentState>{}(a), std::hash<ContentState>{}(b));
    b.accents.back() = LiveActivityAccentKind::pause;
    EXPECT_NE(a, b);
    // Equal values must hash alike for the set to work; unequal ones could in principle collide.
    // This pair differs only in its last accent, so it shows that the accents go into the hash.
    EXPECT_NE(std::hash<ContentState>{}(a), std::hash<ContentState>{}(b));
    // The second `a` is a duplicate, which leaves two members.
    std::unordered_set<ContentState> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(DailyTotalDurationFormat, WritesMinutesAndSeconds) {
    const DailyTotalDurationFormat f;
    // Minutes never roll over into hours: 3600 seconds is 60:00 and 59999 is 999:59, the last
    // value written out. From 60000 on the text is ">16h". The second number of a duration is
    // dropped, not rounded, so 59 and a large fraction stays 00:59. A negative duration is written
    // by its size, and INT64_MIN, whose size does not fit in 64 signed bits, must still end up as
    // ">16h".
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
    // text() treats negatives differently from format(): it stops at zero, where format() would
    // write -5 as 00:05.
    EXPECT_EQ(DailyTotalDurationFormat::text(-5), "00:00");
    EXPECT_EQ(DailyTotalDurationFormat::text(INT64_MIN), "00:00");
}

TEST(DailyTotalDurationFormat, ReportsWhereTheTextChanges) {
    const DailyTotalDurationFormat f;
    // 59999 to 60000 is the last change of text. From there on it stays ">16h", so there is no
    // next input, and the same holds for INT64_MIN, which counts by its size.
    EXPECT_EQ(f.discreteInputAfter(Duration::ofSeconds(59999)), Duration::ofSeconds(60000));
    EXPECT_FALSE(f.discreteInputAfter(Duration::ofSeconds(60000)));
    EXPECT_FALSE(f.discreteInputAfter(Duration::ofSeconds(INT64_MAX)));
    EXPECT_FALSE(f.discreteInputAfter(Duration::ofSeconds(INT64_MIN)));
    // Half a second already shows 00:00, and no smaller text comes before it.
    EXPECT_FALSE(f.discreteInputBefore({0, 500'000'000'000'000'000}));
    EXPECT_EQ(f.discreteInputBefore(Duration::ofSeconds(1)), Duration::ofSeconds(0));
    // The size of INT64_MIN is 2^63, and one less than that is INT64_MAX.
    EXPECT_EQ(f.discreteInputBefore(Duration::ofSeconds(INT64_MIN)), Duration::ofSeconds(INT64_MAX));
    // The format has no settings to store, so it is coded as an empty object and decoding accepts
    // even an array.
    EXPECT_EQ(platform::json::Json(f).dump(), "{}");
    EXPECT_EQ(platform::json::decode<DailyTotalDurationFormat>("[1,2]"), f);
}

TEST(DailyTotalTimer, RunsFromStartOrStandsAtTheFrozenTotal) {
    auto s = state(paused);
    // Paused, the timer runs from 0 and stands at 754, so it shows the frozen total without
    // ticking. The end is 60000 seconds after the start, where the text stops changing.
    EXPECT_EQ(dailyTotalTimer(s), (DailyTotalTimer{Date(0), Date(60000), Date(754)}));
    s.isPlaying = true;
    s.dailyTotalStart = Date(1000);
    // Running, nothing holds the timer, and without an end of its own it gets start plus 60000:
    // 1000 becomes 61000. A given end, as below, replaces that.
    EXPECT_EQ(dailyTotalTimer(s), (DailyTotalTimer{Date(1000), Date(61000), std::nullopt}));
    s.dailyTotalEnd = Date(2000);
    EXPECT_EQ(dailyTotalTimer(s).end, Date(2000));
}

TEST(DailyTotalTimer, SpeaksTheFrozenTotal) {
    auto s = state(paused);
    s.isPlaying = true;
    s.dailyTotalStart = Date(1000);
    // The spoken value is the frozen total, 12 * 60 + 34 = 754, even while the timer runs from its
    // start date.
    EXPECT_EQ(dailyTotalSpokenValue(s), "12:34");
    s.dailyTotalFrozenSeconds = 60000;
    // At 60000 there is no spoken time, which lets the label use its overflow text instead.
    EXPECT_FALSE(dailyTotalSpokenValue(s));
    s.dailyTotalFrozenSeconds = -30;
    EXPECT_EQ(dailyTotalSpokenValue(s), "00:00");
    s.dailyTotalFrozenSeconds = INT64_MIN;
    EXPECT_EQ(dailyTotalSpokenValue(s), "00:00");
    // The same -30 gives 00:30 here, so the spoken value has to go through the clamping path and
    // not through format().
    EXPECT_EQ(DailyTotalDurationFormat().format(Duration::ofSeconds(-30)), "00:30");
}

TEST(DailyTotalTimer, TheLabelIsLocalizedAndSafe) {
    const TempDir dir;
    // The temporary stream is closed at the end of this statement, so the whole catalog is on disk
    // before it is read. The French text asks for three values although the label has one to give.
    std::ofstream(dir / "MetronomeLiveActivityExpandedContent.xcstrings") << R"({"sourceLanguage":"en","strings":{
        "MetronomeLiveActivityExpandedContent.accessibility.dailyTotal":{"localizations":{
            "en":{"stringUnit":{"state":"translated","value":"Practiced today: %@"}},
            "de":{"stringUnit":{"state":"translated","value":"Heute geübt: %1$@"}},
            "fr":{"stringUnit":{"state":"translated","value":"Aujourd'hui : %@ %@ %lld"}}}},
        "MetronomeLiveActivityExpandedContent.label.overflow":{"localizations":{
            "en":{"stringUnit":{"state":"translated","value":"16h+"}}}}},"version":"1.0"})";
    const platform::foundation::StringTables strings(dir.path());
    auto s = state(paused);
    // A region without its own text uses its language's: en_US reads "en" and de_DE reads "de".
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "en_US"), "Practiced today: 12:34");
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "de_DE"), "Heute geübt: 12:34");
    // A translation that asks for more than it is given falls back to English.
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "fr"), "Practiced today: 12:34");
    // 70000 is past the 60000 limit, so the overflow text takes the place of the time. Japanese is
    // not in the catalog, so both parts come from English.
    s.dailyTotalFrozenSeconds = 70000;
    EXPECT_EQ(dailyTotalAccessibilityLabel(s, strings, "ja"), "Practiced today: 16h+");
}

TEST(StringTables, FormatsNeverReadPastTheirArguments) {
    using platform::foundation::formatString;
    EXPECT_EQ(formatString("%@ of %@", {"a", "b"}), "a of b");
    EXPECT_EQ(formatString("%2$@ %1$@ 100%%", {"a", "b"}), "b a 100%");
    EXPECT_EQ(formatString("%lld presets", {"3"}), "3 presets");
    // With one argument given, these fail for a second value that is not there, an unsupported
    // conversion, a lone percent sign, position 5, position 0 (positions count from 1), and two
    // malformed length prefixes. The result is absent, never partial text.
    for (const char* bad : {"%@ %@", "%s", "%", "%5$@", "%0$@", "%llld", "%l@"})
        EXPECT_FALSE(formatString(bad, {"x"})) << bad;
}

TEST(StringTables, PluralFormsFollowTheLocalesRules) {
    const TempDir dir;
    // The asterisk in the Polish "other" form tells it apart from "few", which otherwise has the
    // same words.
    std::ofstream(dir / "Counts.xcstrings") << R"({"sourceLanguage":"en","strings":{"%lld presets":{"localizations":{
        "en":{"variations":{"plural":{"one":{"stringUnit":{"state":"translated","value":"%lld preset"}},
                                      "other":{"stringUnit":{"state":"translated","value":"%lld presets"}}}}},
        "pl":{"variations":{"plural":{"one":{"stringUnit":{"state":"translated","value":"%lld ustawienie"}},
                                      "few":{"stringUnit":{"state":"translated","value":"%lld ustawienia"}},
                                      "many":{"stringUnit":{"state":"translated","value":"%lld ustawien"}},
                                      "other":{"stringUnit":{"state":"translated","value":"%lld ustawienia*"}}}}}}}},
        "version":"1.0"})";
    const platform::foundation::StringTables strings(dir.path());
    const platform::foundation::LocalizedStringResource key{"%lld presets", "Counts"};
    EXPECT_EQ(strings.string(key, "en", 1), "%lld preset");
    EXPECT_EQ(strings.string(key, "en", 3), "%lld presets");
    // Without a count the "other" form is used.
    EXPECT_EQ(strings.string(key, "en"), "%lld presets");
    // Polish puts 3 in "few" and 5 in "many", a split that English rules would not make.
    EXPECT_EQ(strings.string(key, "pl_PL", 3), "%lld ustawienia");
    EXPECT_EQ(strings.string(key, "pl_PL", 5), "%lld ustawien");
    EXPECT_EQ(strings.string(key, "de_DE", 1), "%lld preset"); // no German: English rules and text
    // A key that is not in the table comes back as its own text.
    EXPECT_EQ(strings.string({"missing", "Counts"}, "en", 1), "missing");

    // Shown: the form its count chooses, formatted (the fallback of a form that does not fit is
    // the daily total label's test).
    const auto shown = [&](const std::string& locale, std::int64_t count, std::vector<std::string> arguments) {
        // The count only chooses the form; the number that is shown comes from the arguments, so a
        // caller has to pass both.
        return strings.text({"%lld presets", "Counts", std::move(arguments), count}, locale);
    };
    EXPECT_EQ(shown("pl", 3, {"3"}), "3 ustawienia");
    EXPECT_EQ(shown("en", 1, {"1"}), "1 preset");
}

TEST(StringTables, TheRulesKnownWithoutICUAgreeWithICU) {
    const auto* icu = platform::foundation::icu::library();
    // A null library would be dereferenced below, so the test stops here when ICU cannot be
    // loaded.
    ASSERT_TRUE(icu);
    for (const char* locale : {"en", "en_US", "de", "de_DE", "de_CH"}) {
        UErrorCode status = U_ZERO_ERROR;
        UPluralRules* rules = icu->openPluralRules(locale, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << locale;
        // 11, 21 and 101 end in 1 but are "other" in English and German, so a rule that looked
        // only at the last digit would fail.
        for (const std::int64_t count : {-2LL, -1LL, 0LL, 1LL, 2LL, 11LL, 21LL, 101LL, 1'000'000LL}) {
            UChar keyword[32] = {};
            const auto length = icu->selectPlural(rules, static_cast<double>(count), keyword, 32, &status);
            // Plural keywords are plain ASCII, so narrowing each UChar to a char loses nothing.
            const std::string expected(keyword, keyword + length);
            EXPECT_EQ(platform::foundation::StringTables::pluralCategory(locale, count), expected)
                << locale << " " << count;
        }
        // The rules belong to this loop. The comparison above uses EXPECT, which carries on after
        // a failure, so this close is still reached.
        icu->closePluralRules(rules);
    }
}
