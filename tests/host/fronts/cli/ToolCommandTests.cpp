// `check` and `gallery` from the command line.

#include "tests/CommandLineFixture.h"

TEST_F(CommandLineTest, TheDesignersCheckIsCleanAndSaysWhatItFinds) {
    // Nothing stored, then onboarded with presets: every widget, family, mode, appearance, size
    // up to xxxLarge and language is clean.
    for (int step = 0; step < 2; ++step) {
        if (step == 1) {
            appOK({"onboarding", "done"});
            appOK({"publish", "--sample-presets", "--now", now});
        }
        const auto clean = widgets({"check", "--now", now});
        EXPECT_EQ(clean.exitCode, 0) << clean.out;
        EXPECT_EQ(clean.out, "");
        EXPECT_EQ(clean.err, "check: 1344 variants laid out, 0 findings\n");
    }
    // At the largest accessibility size the control widget's texts collide: one JSON object a line.
    const auto found = widgets({"check", "--now", now, "--kind", "MetronomeControlWidget", "--dynamic-type",
                                "accessibility5", "--mode", "fullColor", "--appearance", "light", "--locales", "en"});
    EXPECT_EQ(found.exitCode, 1);
    std::istringstream lines(found.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        const Json finding = Json::parse(line);
        EXPECT_EQ(finding["kind"], "MetronomeControlWidget");
        EXPECT_EQ(finding["dynamicType"], "accessibility5");
        EXPECT_TRUE(finding["finding"] == "overlap" || finding["finding"] == "outsideWidget" ||
                    finding["finding"] == "wordBroken")
            << line;
        ++count;
    }
    EXPECT_GT(count, 0);
    expectUsageError(widgets({"check", "--dynamic-type", "huge"}));
    expectUsageError(widgets({"check", "--dynamic-type", "large..small"}));
    expectUsageError(widgets({"check", "--kind", "MetronomeClockWidget"}));
    expectUsageError(widgets({"check", "--mode", "sepia"}));
}

TEST_F(CommandLineTest, TheGalleryTextsFollowTheLocale) {
    const auto english = widgets({"widgets", "--locale", "en"});
    const auto german = widgets({"widgets", "--locale", "de_DE"});
    ASSERT_EQ(german.exitCode, 0) << german.err;
    const Json en = Json::parse(english.out), de = Json::parse(german.out);
    EXPECT_EQ(de[0]["displayName"]["key"], en[0]["displayName"]["key"]);
    EXPECT_NE(de[0]["displayName"]["text"], en[0]["displayName"]["text"]);
}
