/*
 * Builds the metronome control widget from a sample snapshot, lays it out at exact sizes, then
 * searches the resulting frame tree and taps points in it. The fixture's store decides whether
 * onboarding is complete, so a test plants that flag before it renders. The free-standing tests
 * check pieces the widget is drawn with: where its mark goes, how accent dots divide a row and how
 * text styles scale. Expected frames are in points with the origin at the top left of the widget.
 */
#include <functional>

#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"
#include "MetronomeWidgets/Kit/MetronomeWidgetChrome.h"
#include "platform/ui/HitTest.h"
#include "platform/ui/Layout.h"
#include "tests/MetronomeWidgets/StoreFixture.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace metronome;
using namespace platform::ui;
using platform::intents::ParameterValue;
using platform::intents::ParameterValues;
using platform::widgetkit::WidgetFamily;

namespace {

using namespace view_support;

// Compares scaled coordinates, whose expected values are rounded to two decimals: 26 * 170 / 164
// is 26.9512, which passes as 26.95. The bound is strict and absolute, so it suits values of
// layout size and not very small ones.
bool near(double a, double b) {
    return std::abs(a - b) < 0.01;
}

class ControlViewTest : public StoreFixture {
protected:
    // Lays out the widget for one family and play state. The other snapshot values are picked to
    // be recognisable and demanding: 7/8 can be searched for as text, and 1200 is a four-digit
    // tempo that tests truncation. The onboarding flag is not a parameter; it comes from the store
    // behind services, so onboard() has to run first if a test wants working controls.
    FrameNode render(WidgetFamily family, bool playing, Size size) {
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.isPlaying = playing;
        snapshot.timeSignatureTop = 7;
        snapshot.timeSignatureBottom = 8;
        snapshot.bpm = 1200;
        Environment env;
        env.family = family;
        const View view = MetronomeControlWidgetView{family, {now(), snapshot}}.body(services, env);
        return layout(view, ProposedSize::exactly(size), env, layoutServices);
    }
    // Without this call the widget is in its state before onboarding, where taps on the controls
    // fall through to the widget's link.
    void onboard() { plant(StoreKeys::onboardingCompleted, platform::store::Value(true)); }
};

} // namespace

// At the reference size of 164 by 164 the values come out exactly. At 170 each is multiplied by
// 170 / 164, so the centre moves from 133 to 137.87 and from 31 to 32.13.
TEST(WidgetChrome, TheMarkFollowsItsReferenceCanvas) {
    const auto small = markPlacement(WidgetPlacement::controlSmall, {164, 164});
    EXPECT_EQ(small.size, 26);
    EXPECT_EQ(small.center, (Point{133, 31}));
    const auto larger = markPlacement(WidgetPlacement::controlSmall, {170, 170});
    EXPECT_TRUE(near(larger.size, 26.95));
    EXPECT_TRUE(near(larger.center.x, 137.87) && near(larger.center.y, 32.13));
    // Proportionally flatter: the size follows the height, the x the width.
    const auto flat = markPlacement(WidgetPlacement::controlMedium, {360, 160});
    EXPECT_TRUE(near(flat.size, 32 * 160.0 / 164));
    EXPECT_TRUE(near(flat.center.x, 315 * 360.0 / 349));
}

// The dots stand 2 points apart and are 8 wide while they fit: four need 4 * 8 + 3 * 2 = 38. Eight
// would need 78, so they share 72 instead: (72 - 7 * 2) / 8 = 7.25 each.
TEST(WidgetChrome, AccentDotsShareTheirRow) {
    const struct {
        std::vector<std::int64_t> accents;
        double rowWidth;
        double dotWidth;
        std::vector<double> heights;
    } cases[] = {
        {{2, 0, 1, 0}, 38, 8, {11, 6, 6, 6}},
        {{1, 1, 1, 1, 1, 1, 1, 3}, 72, 7.25, {6, 6, 6, 6, 6, 6, 6, 16}},
        {{}, 0, 0, {}},
        {{-5}, 8, 8, {16}},
    };
    for (const auto& c : cases) {
        const auto node = layout(WidgetAccentDots(c.accents), {338, 100}, Environment{}, layoutServices);
        EXPECT_EQ(node.frame.size, (Size{c.rowWidth, 16}));
        const auto dots = findAll(node, [](const FrameNode& n) { return n.kind == FrameKind::zStack; });
        // Stops the test before the loop indexes heights with a dot count that doesn't match.
        ASSERT_EQ(dots.size(), c.heights.size());
        for (std::size_t i = 0; i < dots.size(); ++i) {
            EXPECT_TRUE(near(dots[i]->frame.size.width, c.dotWidth)) << dots[i]->frame.size.width;
            EXPECT_EQ(dots[i]->frame.size.height, c.heights[i]);
        }
    }
}

// The numeral is a 34 point font in a 36 point line, the difference being the line spacing of 2.
// At accessibility2 the font grows to 48 while the frame stays 36 high, so large text doesn't push
// the rest of the widget around.
TEST(Typography, NumeralKeepsItsLineHeightWhileItsFontScales) {
    // The category comes with the environment the text is laid out in.
    const auto at = [](DynamicTypeSize category) {
        Environment environment;
        environment.dynamicTypeSize = category;
        return layout(styled(Verbatim("120"), AppTextStyle::numeral()), {200, 200}, environment, layoutServices);
    };
    const auto standard = at(DynamicTypeSize::large);
    EXPECT_EQ(standard.frame.size.height, 36);
    const auto* text = find(standard, [](const FrameNode& n) { return n.kind == FrameKind::text; });
    EXPECT_EQ(resolve(text->environment.font, text->environment.dynamicTypeSize).size, 34);
    EXPECT_TRUE(text->environment.font.monospacedDigits);
    EXPECT_EQ(text->environment.lineSpacing, 2);
    const auto larger = at(DynamicTypeSize::accessibility2);
    EXPECT_EQ(larger.frame.size.height, 36);
    const auto* big = find(larger, [](const FrameNode& n) { return n.kind == FrameKind::text; });
    EXPECT_TRUE(near(resolve(big->environment.font, big->environment.dynamicTypeSize).size, 34 * 48.0 / 34));
    // Styles whose line height is their size add nothing.
    const auto headline =
        layout(styled(Verbatim("x"), AppTextStyle::headline()), {200, 200}, Environment{}, layoutServices);
    // With no extra line spacing to apply, the outermost node is the environment change itself and
    // no further wrapper surrounds it.
    EXPECT_EQ(headline.kind, FrameKind::environment);
    // Without a scaling of its own a size follows body.
    EXPECT_EQ(AppTextStyle::spacedTitle().scaledSize(DynamicTypeSize::accessibility5), 25 * 53.0 / 17);
}

TEST_F(ControlViewTest, SmallOnboardedTogglesPlayback) {
    onboard();
    const auto root = render(WidgetFamily::systemSmall, false, {164, 164});
    // The tempo sits under its caption, never truncated.
    const auto* number = find(root, [](const FrameNode& n) { return n.kind == FrameKind::text && n.text == "1200"; });
    ASSERT_TRUE(number);
    EXPECT_FALSE(number->textLayout.truncated);
    // The practice pill spans the content width at the bottom, 58 high.
    const auto* toggle = find(root, [](const FrameNode& n) { return n.kind == FrameKind::toggle; });
    ASSERT_TRUE(toggle);
    // The margin is 18 on the left, right and bottom: 18 + 128 and 88 + 58 both give 146, which is
    // 164 - 18.
    EXPECT_EQ(toggle->frame, (Rect{{18, 88}, {128, 58}}));
    // The centre of the pill. The snapshot is paused, so the tap asks for the opposite state, on.
    const auto tap = hitTest(root, {82, 117});
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->kind, TapAction::Kind::toggle);
    EXPECT_EQ(tap->toggledOn, true);
    EXPECT_EQ(tap->intent->type, "TogglePlaybackMetronomeWidgetIntent");
    EXPECT_EQ(tap->intent->parameters,
              (ParameterValues{{"subplace", std::string("widget_homescreen_simple_play_small")}}));
    // The mark is where the chrome puts it, and takes no touches.
    const auto* mark = find(root, [](const FrameNode& n) {
        return n.kind == FrameKind::offset && !n.children.empty() && n.children[0].frame.size.width == 26;
    });
    ASSERT_TRUE(mark);
    // A centre of (133, 31) with size 26 puts the origin 13 points up and to the left, at (120,
    // 18). The offset node's child is checked because it carries the moved frame.
    EXPECT_EQ(mark->children[0].frame, (Rect{{120, 18}, {26, 26}}));
}

TEST_F(ControlViewTest, ThePracticeLabelStaysVisibleWhereItsFillGivesWayToAnOutline) {
    const struct {
        WidgetRenderingMode mode;
        const char* color;
    } cases[] = {{WidgetRenderingMode::fullColor, "Accent/Gray10"},
                 {WidgetRenderingMode::accented, "Label/Primary"},
                 {WidgetRenderingMode::vibrant, "Label/Primary"}};
    for (const auto& c : cases) {
        // render() uses the default rendering mode, so this test builds its own environment. The
        // mode has to be in it both when the body is built and when it is laid out.
        Environment env;
        env.family = WidgetFamily::systemSmall;
        env.renderingMode = c.mode;
        const View view =
            MetronomeControlWidgetView{env.family, {now(), MetronomeWidgetSnapshot::sample(clock)}}.body(services, env);
        const auto root = layout(view, ProposedSize::exactly({158, 158}), env, layoutServices);
        const auto* label = find(root, text("MetronomeControlWidget.button.practiceShort"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->environment.foreground.color, Color::named(c.color));
    }
}

// Taps one point for each control of the medium layout while playing. The two tempo buttons differ
// only in the sign of their delta, so the kind alone wouldn't show them swapped.
TEST_F(ControlViewTest, MediumReachesEveryControl) {
    onboard();
    const auto root = render(WidgetFamily::systemMedium, true, {338, 158});
    const struct {
        const char* what;
        Point at;
        TapAction::Kind kind;
    } cases[] = {
        {"corner link, reaching into the padding", {335, 3}, TapAction::Kind::link},
        {"minus", {37, 115}, TapAction::Kind::intent},
        {"plus", {79, 115}, TapAction::Kind::intent},
        {"the stop pill", {200, 115}, TapAction::Kind::toggle},
        {"the tempo", {40, 40}, TapAction::Kind::widgetURL},
    };
    for (const auto& c : cases) {
        const auto tap = hitTest(root, c.at);
        ASSERT_TRUE(tap) << c.what;
        EXPECT_EQ(tap->kind, c.kind) << c.what;
    }
    EXPECT_EQ(hitTest(root, {37, 115})->intent->parameters[0].second, ParameterValue(std::int64_t{-1}));
    EXPECT_EQ(hitTest(root, {79, 115})->intent->parameters[0].second, ParameterValue(std::int64_t{1}));
    // The snapshot is playing, so the toggle asks for off.
    EXPECT_EQ(hitTest(root, {200, 115})->toggledOn, false);
    EXPECT_EQ(hitTest(root, {335, 3})->url->absoluteString(),
              "metronome://main?subplace=widget_homescreen_simple_play_medium");
    EXPECT_TRUE(find(root, [](const FrameNode& n) { return n.kind == FrameKind::text && n.text == "7/8"; }));
}

TEST_F(ControlViewTest, BeforeOnboardingEveryTapOpensTheWidget) {
    const auto root = render(WidgetFamily::systemMedium, true, {338, 158});
    // The same points that reach minus, plus and the stop pill after onboarding. Here each one has
    // to end at the widget's link, so no intent can run yet.
    for (const Point at : {Point{37, 115}, Point{79, 115}, Point{200, 115}}) {
        const auto tap = hitTest(root, at);
        ASSERT_TRUE(tap);
        EXPECT_EQ(tap->kind, TapAction::Kind::widgetURL);
        EXPECT_EQ(tap->url->absoluteString(), "metronome://main?subplace=widget_homescreen_simple_play_medium");
    }
    // The stop pill is drawn with its text.
    EXPECT_TRUE(find(root, [](const FrameNode& n) { return n.text == "MetronomeControlWidget.button.stop"; }));
    // Any family but medium gets the small layout and subplace.
    const auto other = render(WidgetFamily::systemLarge, false, {338, 354});
    EXPECT_EQ(hitTest(other, {100, 300})->url->absoluteString(),
              "metronome://main?subplace=widget_homescreen_simple_play_small");
}
