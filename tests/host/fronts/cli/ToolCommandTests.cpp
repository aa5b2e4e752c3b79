// `check` and `gallery` from the command line.

#include "tests/CommandLineFixture.h"

namespace {

// RESOURCES_DIR comes from the build and is joined here as a string literal, so the path does not
// depend on the directory the tests run in.
const std::string projectBaseline = std::string(RESOURCES_DIR) + "/check/baseline.json";

// Each line of a check's output as JSON.
std::vector<Json> findings(const std::string& out) {
    // The order of the output is kept, and no output gives an empty vector. A caller that indexes
    // or loops over the result must therefore check its size first.
    std::vector<Json> all;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) all.push_back(Json::parse(line));
    return all;
}

// `check` of one variant in full colour, light, English, with what picks it; every finding, unless
// a baseline is picked.
std::vector<std::string> oneVariant(std::vector<std::string> picked) {
    std::vector<std::string> args{"check",        "--now", now,         "--mode", "fullColor",
                                  "--appearance", "light", "--locales", "en"};
    if (std::find(picked.begin(), picked.end(), "--baseline") == picked.end()) args.push_back("--no-baseline");
    args.insert(args.end(), picked.begin(), picked.end());
    return args;
}

} // namespace

// Under the sanitizers a check runs fifteen times slower: there it covers the largest and the
// smallest phone only, and the full default set is the plain build's.
#if defined(__SANITIZE_ADDRESS__)
#define CHECK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHECK_SANITIZED 1
#endif
#endif

class ReviewersCheck : public CommandLineTest {
protected:
    // The default set and the accessibility set (of the widgets `picked`, or all) show only what
    // the project's baseline holds, which a check takes unless told otherwise.
    void expectOnlyTheBaseline(const char* store, const std::vector<std::string>& picked = {}) {
        for (const char* sizes : {"xSmall..xxxLarge", "accessibility1..accessibility5"}) {
            std::vector<std::string> args{"check", "--now", now, "--dynamic-type", sizes};
            args.insert(args.end(), picked.begin(), picked.end());
#ifdef CHECK_SANITIZED
            args.insert(args.end(), {"--device", "iphone-15-pro-max,iphone-se"});
#endif
            const auto clean = widgets(args);
            EXPECT_EQ(clean.exitCode, 0) << store << ", " << sizes << "\n" << clean.out.substr(0, 2000);
            EXPECT_EQ(clean.out, "");
            EXPECT_NE(clean.err.find(" variants laid out, 0 findings not in the baseline ("), std::string::npos)
                << clean.err;
        }
    }
};

TEST_F(ReviewersCheck, SeveralProcessesFindTheSameInTheSameOrder) {
    std::vector<std::string> args{"check",
                                  "--now",
                                  now,
                                  "--kind",
                                  "MetronomeControlWidget,LiveActivity",
                                  "--device",
                                  "iphone-se",
                                  "--dynamic-type",
                                  "accessibility1..accessibility5",
                                  "--no-baseline",
                                  "-j"};
    args.push_back("1");
    const auto one = widgets(args);
    args.back() = "3";
    const auto three = widgets(args);
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_GT(findings(one.out).size(), 10u);
    EXPECT_EQ(three.exitCode, one.exitCode) << three.err;
    EXPECT_EQ(three.out, one.out);
    EXPECT_EQ(three.err, one.err);
}

TEST_F(ReviewersCheck, AnEmptyStoreShowsOnlyTheBaseline) {
    expectOnlyTheBaseline("nothing stored");
}

TEST_F(ReviewersCheck, TheSamplePresetsShowOnlyTheBaseline) {
    appOK({"onboarding", "done"});
    appOK({"publish", "--sample-presets", "--now", now});
    expectOnlyTheBaseline("the sample presets");
}

TEST_F(ReviewersCheck, AnHourAndAHalfPractisedShowsOnlyTheBaseline) {
    appOK({"onboarding", "done"});
    appOK({"publish", "--playing", "--now", now});
    // 5400 seconds are the 90 minutes of the test's name. Only the practice widget is checked for
    // them.
    appOK({"stats", "set", "2026-01-01=5400"});
    expectOnlyTheBaseline("an hour and a half practised", {"--kind", "MetronomePracticeWidget"});
}

TEST_F(ReviewersCheck, LongNamesInOtherScriptsAndAFourDigitTempoShowOnlyTheBaseline) {
    appOK({"onboarding", "done"});
    const auto file = dir / "presets.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before `publish` reads it. The presets also vary in shape: tempos from 1 to 1200, and a
    // 12/16 measure with only three accents.
    std::ofstream(file) << R"([
      {"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAB1","displayName":"שיעור בוקר עם מטרונום","bpm":1200,
       "timeSignatureTop":7,"timeSignatureBottom":8,"subdivisionImageName":"Subdivisions/4_1",
       "accents":[2,1,1,1,1,1,1]},
      {"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAB2","displayName":"Երաժշտություն ქართული ሙዚቃ","bpm":60,
       "timeSignatureTop":4,"timeSignatureBottom":4,"subdivisionImageName":"Subdivisions/4_2",
       "accents":[2,1,0,1]},
      {"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAB3","displayName":"تمرین صبحگاهی با مترونوم","bpm":1,
       "timeSignatureTop":12,"timeSignatureBottom":16,"subdivisionImageName":"Subdivisions/4_1",
       "accents":[2,1,1]}])";
    // The total of 99 is far above the three presets in the file.
    appOK({"publish", "--presets", file.string(), "--bpm", "1200", "--time-signature", "7/8", "--total-presets", "99",
           "--now", now});
    expectOnlyTheBaseline("long names and tempo 1200");
}

TEST_F(CommandLineTest, TheCheckSaysWhatItFindsAndRefusesBadLists) {
    // Without the baseline the findings are there, one JSON object a line, with their variant.
    const auto found = widgets(
        oneVariant({"--kind", "MetronomeControlWidget", "--dynamic-type", "accessibility5", "--device", "iphone-se"}));
    EXPECT_EQ(found.exitCode, 1);
    const auto lines = findings(found.out);
    EXPECT_FALSE(lines.empty());
    for (const auto& finding : lines) {
        EXPECT_EQ(finding["kind"], "MetronomeControlWidget");
        EXPECT_EQ(finding["device"], "iphone-se");
        EXPECT_EQ(finding["dynamicType"], "accessibility5");
    }
    EXPECT_NE(found.err.find("check: 2 variants laid out, "), std::string::npos) << found.err;
    expectUsageError(widgets({"check", "--dynamic-type", "huge"}));
    expectUsageError(widgets({"check", "--dynamic-type", "large..small"}));
    expectUsageError(widgets({"check", "--kind", "MetronomeClockWidget"}));
    expectUsageError(widgets({"check", "--mode", "sepia"}));
    expectUsageError(widgets({"check", "--device", "nokia-3310"}));
    expectUsageError(widgets({"check", "--baseline", (dir / "absent.json").string()}));
    expectUsageError(widgets({"check", "--baseline", projectBaseline, "--no-baseline"}));
}

TEST_F(CommandLineTest, TheCheckFindsWhatAReviewerWouldReject) {
    appOK({"onboarding", "done"});
    appOK({"publish", "--sample-presets", "--now", now});
    // The large presets widget does not fit the iPhone SE: the mark and the further-presets line
    // leave it. The baseline holds it, so with the baseline nothing is left.
    const auto se = widgets(oneVariant({"--kind", "MetronomePresetsWidget", "--family", "systemLarge", "--device",
                                        "iphone-se", "--dynamic-type", "large"}));
    EXPECT_EQ(se.exitCode, 1);
    bool mark = false, line = false;
    for (const auto& f : findings(se.out)) {
        EXPECT_EQ(f["finding"], "outsideWidget") << f;
        mark = mark || f["subjects"][0] == "LiveActivityMark";
        line = line || f["subjects"][0] == "+3 more presets";
    }
    EXPECT_TRUE(mark && line) << se.out;
    // The minimal island's tempo at xxxLarge is wider than the circle at its minimum scale: it
    // shrinks further rather than lose a digit, and that is said.
    const std::string playing128 = R"({"bpm":128,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                                   R"("accents":[],"dailyTotalFrozenSeconds":0})";
    const auto minimal = widgets(oneVariant({"--kind", "LiveActivity", "--presentation", "minimal", "--device",
                                             "iphone-15-pro", "--dynamic-type", "xxxLarge", "--json", playing128}));
    EXPECT_EQ(minimal.exitCode, 1);
    const auto cut = findings(minimal.out);
    ASSERT_EQ(cut.size(), 1u) << minimal.out;
    EXPECT_EQ(cut[0]["finding"], "shrunk");
    EXPECT_EQ(cut[0]["subjects"][0], "128");
    // The default states include a four-digit tempo at 102:05: no number of the Live Activity
    // loses a digit at any size.
    const auto activity = widgets({"check", "--now", now, "--kind", "LiveActivity", "--no-baseline", "--locales", "en",
                                   "--mode", "fullColor", "--appearance", "light"});
    EXPECT_NE(activity.out.find(R"("subjects":["1200"])"), std::string::npos) << activity.out;
    EXPECT_EQ(activity.out.find("numberCut"), std::string::npos) << activity.out;
    EXPECT_EQ(activity.out.find("truncated"), std::string::npos) << activity.out;
    // A private-use character in a preset's name is drawn as a box no font fills.
    const auto file = dir / "presets.json";
    std::ofstream(file) << R"([{"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAC1","displayName":"Groove \ue000",)"
                           R"("bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                           R"("subdivisionImageName":"Subdivisions/4_1","accents":[2,1,1,1]}])";
    appOK({"publish", "--presets", file.string(), "--now", now});
    const auto glyph = widgets(oneVariant({"--kind", "MetronomePresetsWidget", "--family", "systemMedium", "--device",
                                           "iphone-15-pro", "--dynamic-type", "large", "--baseline", projectBaseline}));
    EXPECT_EQ(glyph.exitCode, 1);
    const auto boxes = findings(glyph.out);
    ASSERT_EQ(boxes.size(), 1u) << glyph.out;
    EXPECT_EQ(boxes[0]["finding"], "missingGlyph");
    EXPECT_EQ(boxes[0]["subjects"][0], "Groove \ue000");
}

TEST_F(CommandLineTest, TheGalleryTextsFollowTheLocale) {
    const auto english = widgets({"widgets", "--locale", "en"});
    const auto german = widgets({"widgets", "--locale", "de_DE"});
    ASSERT_EQ(german.exitCode, 0) << german.err;
    const Json en = Json::parse(english.out), de = Json::parse(german.out);
    // The equal key shows that both lists begin with the same widget, so the differing text comes
    // from the locale and not from another order.
    EXPECT_EQ(de[0]["displayName"]["key"], en[0]["displayName"]["key"]);
    EXPECT_NE(de[0]["displayName"]["text"], en[0]["displayName"]["text"]);
}
