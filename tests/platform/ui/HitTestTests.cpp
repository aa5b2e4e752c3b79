#include <gtest/gtest.h>

#include "platform/ui/HitTest.h"

using namespace platform::ui;
using platform::foundation::URL;

namespace {

const FakeTextMeasurer hitTestText;
const LayoutServices hitTestServices{hitTestText, nullptr, [](const node::Image&, const Environment&) {
                                         return Size{20, 20};
                                     }};

const URL widgetLink("metronome://main?subplace=widget_homescreen_simple_play_medium");
const URL cornerLink("metronome://corner");

IntentAction intent(const std::string& type, std::int64_t delta = 0) {
    return {type, {{"delta", delta}, {"subplace", std::string("s")}}};
}

View pill(bool isOn) {
    return Fill(Shape::capsule(), Color::named(isOn ? "Background/Secondary" : "Accent/Gray0"))
        .frame(100, 58)
        .contentShape(Shape::capsule());
}

// A 300 × 120 widget: a caption (18...40 down), then two step buttons (the second disabled) and a
// toggle on one row (50...108 down; 18...56, 60...98 and 102...202 across), a corner link moved
// 6 beyond the corner, a clear overlay and a mark that takes no touches.
View widget(bool withBlocker = false) {
    View controls = HStack(Alignment::center(), 4,
                           {Button(intent("Adjust", -1), ColorView(Color::black()).frame(38, 58)),
                            Button(intent("Adjust", 1), ColorView(Color::black()).frame(38, 58), false),
                            Toggle(false, intent("Toggle"), Verbatim("Practice"), pill)});
    View content = VStack(Alignment::leading(), 10, {Verbatim("Tempo"), controls})
                       .padding(18)
                       .frame(300, 120, Alignment::topLeading());
    View result =
        content
            .overlay(Link(cornerLink, ColorView(Color::clear()).frame(44, 44)).offset(6, -6), Alignment::topTrailing())
            .overlay(ColorView(Color::clear()))
            .overlay(Fill(Shape::circle(), Color::black()).frame(26, 26).allowsHitTesting(false),
                     Alignment::topLeading());
    if (withBlocker) result = result.overlay(ColorView(Color::white()).frame(120, 60), Alignment::bottomTrailing());
    return result.widgetURL(widgetLink);
}

FrameNode laidOut(bool withBlocker = false) {
    return layout(widget(withBlocker), {300, 120}, Environment{}, hitTestServices);
}

TapAction tap(const FrameNode& root, double x, double y) {
    const auto action = hitTest(root, {x, y});
    EXPECT_TRUE(action) << x << "," << y;
    return action.value_or(TapAction{});
}

} // namespace

TEST(HitTest, ControlsTakeTheirTaps) {
    const auto root = laidOut();
    // Buttons row starts at y = 18 + 24 + 10 = 52.
    const auto minus = tap(root, 30, 80);
    EXPECT_EQ(minus.kind, TapAction::Kind::intent);
    EXPECT_EQ(minus.intent, intent("Adjust", -1));
    // Inside the capsule of the toggle: flipped on, with its intent.
    const auto toggled = tap(root, 160, 80);
    EXPECT_EQ(toggled.kind, TapAction::Kind::toggle);
    EXPECT_EQ(toggled.toggledOn, true);
    EXPECT_EQ(toggled.intent, intent("Toggle"));
    // The corner link is drawn moved into the corner: 262...306 across, -6...38 down.
    EXPECT_EQ(tap(root, 299, 1).kind, TapAction::Kind::link);
    EXPECT_EQ(tap(root, 299, 1).url, cornerLink);
    EXPECT_EQ(tap(root, 265, 30).kind, TapAction::Kind::link);
    EXPECT_EQ(tap(root, 259, 30).kind, TapAction::Kind::widgetURL);
}

TEST(HitTest, EverythingElseOpensTheWidgetURL) {
    const auto root = laidOut();
    const struct {
        const char* what;
        double x, y;
    } cases[] = {
        {"the caption", 25, 25},
        {"a disabled button", 70, 80},
        {"the toggle's corner, outside its capsule", 104, 52},
        {"empty space", 250, 110},
        // The mark takes no touches: the button under it still would, but here it covers text.
        {"under the mark", 10, 10},
    };
    for (const auto& c : cases) {
        const auto action = tap(root, c.x, c.y);
        EXPECT_EQ(action.kind, TapAction::Kind::widgetURL) << c.what;
        EXPECT_EQ(action.url, widgetLink) << c.what;
    }
}

TEST(HitTest, DrawnViewsOnTopBlockControlsClearOnesDoNot) {
    // The clear overlay over everything blocks nothing; an opaque one over the toggle does.
    EXPECT_EQ(tap(laidOut(), 190, 100).kind, TapAction::Kind::toggle);
    EXPECT_EQ(tap(laidOut(true), 190, 100).kind, TapAction::Kind::widgetURL);
    // Without a widget URL a tap outside every control does nothing.
    const auto bare = layout(Verbatim("x"), {100, 100}, Environment{}, hitTestServices);
    EXPECT_FALSE(hitTest(bare, {1, 1}));

    // An outline over a link takes touches on its line only.
    const auto outlined = layout(Link(cornerLink, ColorView(Color::black()))
                                     .overlay(StrokeBorder(Shape::roundedRectangle(20), Color::white(), 2))
                                     .frame(100, 60)
                                     .widgetURL(widgetLink)
                                     .frame(100, 100),
                                 {100, 100}, Environment{}, hitTestServices);
    EXPECT_EQ(tap(outlined, 50, 50).kind, TapAction::Kind::link);
    EXPECT_EQ(tap(outlined, 50, 21).kind, TapAction::Kind::widgetURL);
    // Content smaller than the widget leaves a margin that still opens the widget; outside it, nothing.
    EXPECT_EQ(tap(outlined, 50, 95).kind, TapAction::Kind::widgetURL);
    EXPECT_FALSE(hitTest(outlined, {150, 50}));
}

TEST(Accessibility, SpeaksElementsInReadingOrder) {
    const View view = VStack({}, 0,
                             {Verbatim("Tempo"), Verbatim("120").accessibilityLabel("120 beats per minute"),
                              Image("Decoration").accessibilityHidden(),
                              HStack({}, 0, {Verbatim("7"), Verbatim("/8")}).accessibilityElementCombined(),
                              Toggle(true, intent("Toggle"), Verbatim("Practice"), pill),
                              Button(intent("Adjust", 1), Verbatim("Faster")), Verbatim("gone").hidden()});
    const auto elements = accessibilityElements(layout(view, {300, 400}, Environment{}, hitTestServices));
    std::vector<std::pair<std::string, std::string>> spoken;
    for (const auto& e : elements) spoken.emplace_back(std::string(accessibilityRoleNames.name(e.role)), e.label);
    EXPECT_EQ(spoken, (std::vector<std::pair<std::string, std::string>>{{"text", "Tempo"},
                                                                        {"text", "120 beats per minute"},
                                                                        {"text", "7, /8"},
                                                                        {"toggle", "Practice"},
                                                                        {"button", "Faster"}}));
    EXPECT_EQ(elements[3].isOn, true);
}
