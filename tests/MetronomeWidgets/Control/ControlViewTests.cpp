/*
 * Lays out the control widget's view at fixed sizes and checks the resulting frame tree: where
 * controls sit, what colour and text they carry, and what a tap at a given point does. The
 * fixture's render builds a snapshot, asks the view for its body and runs the layout; the tests
 * then search the tree with find or send points through hitTest. Whether onboarding is stored
 * decides if taps reach the controls or fall to the widget's URL, so tests of the controls call
 * onboard before rendering.
 */
#include <functional>

#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"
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

class ControlViewTest : public StoreFixture {
protected:
    FrameNode render(WidgetFamily family, bool playing, Size size) {
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.isPlaying = playing;
        // The 7/8 signature is looked for as text in the medium test.
        snapshot.timeSignatureTop = 7;
        snapshot.timeSignatureBottom = 8;
        // Four digits, wider than a tempo within the intent's 30 to 360 range, to put the
        // truncation check under strain.
        snapshot.bpm = 1200;
        Environment env;
        // The family goes in twice, here for the environment and below as the view's own member;
        // the two must agree.
        env.family = family;
        const View view = MetronomeControlWidgetView{family, {now(), snapshot}}.body(services, env);
        return layout(view, ProposedSize::exactly(size), env, layoutServices);
    }
    // Must run before render, because the body is built from the store's state at that moment.
    void onboard() { plant(StoreKeys::onboardingCompleted, platform::store::Value(true)); }
};

} // namespace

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
    // Follows from an 18 point margin: the width is 164 - 2 * 18 = 128, and the bottom edge is 88
    // + 58 = 146 = 164 - 18.
    EXPECT_EQ(toggle->frame, (Rect{{18, 88}, {128, 58}}));
    // The centre of the pill: 18 + 128 / 2 = 82 and 88 + 58 / 2 = 117.
    const auto tap = hitTest(root, {82, 117});
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->kind, TapAction::Kind::toggle);
    // The state the tap asks for, not the current one: the widget was rendered stopped, so the tap
    // turns playback on.
    EXPECT_EQ(tap->toggledOn, true);
    EXPECT_EQ(tap->intent->type, "TogglePlaybackMetronomeWidgetIntent");
    EXPECT_EQ(tap->intent->parameters,
              (ParameterValues{{"subplace", std::string("widget_homescreen_simple_play_small")}}));
    // The mark is where the chrome puts it, and takes no touches.
    const auto* mark = find(root, [](const FrameNode& n) {
        return n.kind == FrameKind::offset && !n.children.empty() && n.children[0].frame.size.width == 26;
    });
    ASSERT_TRUE(mark);
    // Flush with the content's top right corner: 120 + 26 = 146, the same right edge as the
    // pill's.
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
        Environment env;
        env.family = WidgetFamily::systemSmall;
        env.renderingMode = c.mode;
        const View view =
            MetronomeControlWidgetView{env.family, {now(), MetronomeWidgetSnapshot::sample(clock)}}.body(services, env);
        const auto root = layout(view, ProposedSize::exactly({158, 158}), env, layoutServices);
        const auto* label = find(root, text("MetronomeControlWidget.button.practiceShort"));
        ASSERT_TRUE(label);
        // Reads the colour from the environment that reached the text node, so it holds whichever
        // ancestor set it.
        EXPECT_EQ(label->environment.foreground.color, Color::named(c.color));
    }
}

TEST_F(ControlViewTest, MediumReachesEveryControl) {
    onboard();
    // Rendered as playing, so the pill is a stop pill and its toggle leads to off.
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
        // The point {335, 3} lies 3 points from the right and top edges of the 338 wide widget,
        // inside the margin, so the link's touch area must be larger than what it draws. The tempo
        // has no control of its own and falls through to the widget's URL.
        const auto tap = hitTest(root, c.at);
        ASSERT_TRUE(tap) << c.what;
        EXPECT_EQ(tap->kind, c.kind) << c.what;
    }
    // Minus and plus differ just in the sign of the delta, which is the intent's first parameter.
    EXPECT_EQ(hitTest(root, {37, 115})->intent->parameters[0].second, ParameterValue(std::int64_t{-1}));
    EXPECT_EQ(hitTest(root, {79, 115})->intent->parameters[0].second, ParameterValue(std::int64_t{1}));
    EXPECT_EQ(hitTest(root, {200, 115})->toggledOn, false);
    EXPECT_EQ(hitTest(root, {335, 3})->url->absoluteString(),
              "metronome://main?subplace=widget_homescreen_simple_play_medium");
    EXPECT_TRUE(find(root, [](const FrameNode& n) { return n.kind == FrameKind::text && n.text == "7/8"; }));
}

TEST_F(ControlViewTest, BeforeOnboardingEveryTapOpensTheWidget) {
    // The same size and points as the medium test, without onboard: what hit minus, plus and stop
    // there must now give the widget's URL.
    const auto root = render(WidgetFamily::systemMedium, true, {338, 158});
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
