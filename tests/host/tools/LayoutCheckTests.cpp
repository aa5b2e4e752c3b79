// What `check` finds, on small views laid out with the fake measurer (every character half the
// font size wide, a line the font's leading high, glyphs filling their line).

#include <gtest/gtest.h>

#include "host/tools/LayoutCheck.h"
#include "platform/foundation/Error.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace platform::ui;
using host::LayoutFindingKind;

namespace {

constexpr Size canvas{200, 100};

std::vector<LayoutFindingKind> findings(const View& view) {
    const FrameNode tree = layout(view.frame(canvas.width, canvas.height), ProposedSize::exactly(canvas), Environment{},
                                  view_support::layoutServices);
    std::vector<LayoutFindingKind> kinds;
    for (const auto& f : host::checkLayout(tree, canvas)) kinds.push_back(f.kind);
    return kinds;
}

// Text in a 20-point system font: characters 10 wide, lines 24 high.
View text(std::string s) {
    return Verbatim(std::move(s)).font(Font::system(20));
}

const IntentAction intent{"TogglePlaybackMetronomeWidgetIntent", {}};

} // namespace

TEST(LayoutCheck, FindsWhatADesignerWouldReject) {
    using K = LayoutFindingKind;
    const struct {
        const char* what;
        View view;
        std::vector<K> expected;
    } cases[] = {
        {"texts side by side", HStack(Alignment::center(), 8, {text("left"), text("right")}), {}},
        {"a text over another", ZStack(Alignment::center(), {text("under"), text("over").offset(5, 5)}), {K::overlap}},
        {"a word broken over two lines", text("abcdefghij").frame(45, std::nullopt), {K::wordBroken}},
        {"words wrapped between them", text("abc def").frame(45, std::nullopt), {}},
        {"truncated where a line limit allows it", text("abcdefghij").lineLimit(1).frame(45, std::nullopt), {}},
        {"cut by a clip", text("abcdefghij").fixedSize().frame(40, 30).clipShape(Shape::rectangle()), {K::truncated}},
        {"a text leaving the widget", text("abc").offset(190, 0), {K::outsideWidget}},
        {"a picture leaving the widget", ColorView(Color::black()).frame(20, 20).offset(0, 95), {K::outsideWidget}},
        {"a clear tap area may reach out", ColorView(Color::clear()).frame(20, 20).offset(0, 95), {}},
        {"a hidden text draws nothing", ZStack(Alignment::center(), {text("under"), text("over").hidden()}), {}},
        {"a small button", Button(intent, text("go").frame(20, 20)), {K::smallControl}},
        {"a small line whose tap area reaches out",
         Link(platform::foundation::URL("metronome://main"), text("more").frame(100, 15))
             .contentShape(Shape::rectangle(), {4.5, 0, 4.5, 0}),
         {}},
        {"a disabled button is a picture", Button(intent, text("go").frame(20, 20), false), {}},
        {"a button that says nothing", Button(intent, ColorView(Color::black()).frame(40, 40)), {K::unlabelledControl}},
        {"a toggle with a label",
         Toggle(false, intent, text("Start"), [](bool) { return text("Start").frame(60, 30); }),
         {}},
        {"a toggle left without one on purpose",
         Toggle(false, intent, Verbatim(""), [](bool) { return ColorView(Color::black()).frame(30, 30); }),
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(findings(c.view), c.expected) << c.what;
}

TEST(LayoutCheck, DynamicTypeRangesAreRead) {
    EXPECT_EQ(host::parseDynamicTypes({"large"}), std::vector<std::string>{"large"});
    EXPECT_EQ(host::parseDynamicTypes({"xxxLarge..accessibility2", "xSmall"}),
              (std::vector<std::string>{"xxxLarge", "accessibility1", "accessibility2", "xSmall"}));
    EXPECT_THROW(host::parseDynamicTypes({"huge"}), platform::foundation::Error);
    EXPECT_THROW(host::parseDynamicTypes({"large..small"}), platform::foundation::Error);
}
