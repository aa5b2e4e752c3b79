// The string tables: formats filled safely, plural forms chosen by the locale's rules.

#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/ICULibrary.h"
#include "platform/foundation/StringTables.h"
#include "tests/TempDir.h"

TEST(StringTables, FormatsNeverReadPastTheirArguments) {
    using platform::foundation::formatString;
    EXPECT_EQ(formatString("%@ of %@", {"a", "b"}), "a of b");
    EXPECT_EQ(formatString("%2$@ %1$@ 100%%", {"a", "b"}), "b a 100%");
    EXPECT_EQ(formatString("%lld presets", {"3"}), "3 presets");
    for (const char* bad : {"%@ %@", "%s", "%", "%5$@", "%0$@", "%llld", "%l@"})
        EXPECT_FALSE(formatString(bad, {"x"})) << bad;
}

TEST(StringTables, PluralFormsFollowTheLocalesRules) {
    const TempDir dir;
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
    EXPECT_EQ(strings.string(key, "en"), "%lld presets");
    EXPECT_EQ(strings.string(key, "pl_PL", 3), "%lld ustawienia");
    EXPECT_EQ(strings.string(key, "pl_PL", 5), "%lld ustawien");
    EXPECT_EQ(strings.string(key, "de_DE", 1), "%lld preset"); // no German: English rules and text
    EXPECT_EQ(strings.string({"missing", "Counts"}, "en", 1), "missing");

    // Shown: the form its count chooses, formatted (the fallback of a form that does not fit is
    // the daily total label's test).
    const auto shown = [&](const std::string& locale, std::int64_t count, std::vector<std::string> arguments) {
        return strings.text({"%lld presets", "Counts", std::move(arguments), count}, locale);
    };
    EXPECT_EQ(shown("pl", 3, {"3"}), "3 ustawienia");
    EXPECT_EQ(shown("en", 1, {"1"}), "1 preset");
}

TEST(StringTables, TheRulesKnownWithoutICUAgreeWithICU) {
    const auto* icu = platform::foundation::icu::library();
    ASSERT_TRUE(icu);
    for (const char* locale : {"en", "en_US", "de", "de_DE", "de_CH"}) {
        UErrorCode status = U_ZERO_ERROR;
        UPluralRules* rules = icu->openPluralRules(locale, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << locale;
        for (const std::int64_t count : {-2LL, -1LL, 0LL, 1LL, 2LL, 11LL, 21LL, 101LL, 1'000'000LL}) {
            UChar keyword[32] = {};
            const auto length = icu->selectPlural(rules, static_cast<double>(count), keyword, 32, &status);
            const std::string expected(keyword, keyword + length);
            EXPECT_EQ(platform::foundation::StringTables::pluralCategory(locale, count), expected)
                << locale << " " << count;
        }
        icu->closePluralRules(rules);
    }
}
