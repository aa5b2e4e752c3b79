// What `check` finds, on small views laid out with the fake measurer (every character half the
// font size wide, a line the font's leading high, glyphs filling their line).

#include <functional>

#include <gtest/gtest.h>

#include "host/tools/CheckBaseline.h"
#include "host/tools/LayoutCheck.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace platform::ui;
using host::LayoutFindingKind;

namespace {

// The offsets in the cases below are picked against these edges. A 30-wide text moved by 190 ends
// past 200 even from the left edge, and a 20-high square moved by 95 ends past 100 even from the
// top.
constexpr Size canvas{200, 100};

// Lays the view out and returns the kinds of its findings in the order the check reports them. The
// order and repeats are kept, so a case with two findings must list both in that order.
std::vector<LayoutFindingKind> findings(const View& view) {
    // The frame gives a small view the whole canvas around it, so that the tree's root is as large
    // as the canvas handed to the check.
    const FrameNode tree = layout(view.frame(canvas.width, canvas.height), ProposedSize::exactly(canvas), Environment{},
                                  view_support::layoutServices);
    std::vector<LayoutFindingKind> kinds;
    for (const auto& f : host::checkLayout(tree, canvas)) kinds.push_back(f.kind);
    return kinds;
}

// Text in a 20-point system font: characters 10 wide, lines 24 high.
View text(std::string s) {
    // The font is fixed here because the widths in the cases are worked out from it: a frame 45
    // wide holds four characters, so the 100-wide "abcdefghij" cannot fit on one line.
    return Verbatim(std::move(s)).font(Font::system(20));
}

const IntentAction intent{"TogglePlaybackMetronomeWidgetIntent", {}};

} // namespace

// Most rows stand beside a near twin that differs in one property and gives another result, which
// pins the border of a rule from both sides. With "1200" 40 wide in a 35-wide frame, the number
// would need a scale of 0.875: a minimum of 0.9 forbids that and gives `shrunk`, while 0.8 allows
// it and gives nothing.
TEST(LayoutCheck, FindsWhatADesignerWouldReject) {
    using K = LayoutFindingKind;
    // Widths decide the cut texts. "week one" and "week two" are 80 wide in 55, so both lose the
    // part that tells them apart, while "day" fits. "120:00" is 60 wide in a clipped frame of 50
    // held at its trailing edge, so its first 10, the leading "1", is lost.
    const struct {
        // Printed when the row fails, since the kinds alone would not tell which view was laid
        // out.
        const char* what;
        View view;
        // The full list of findings, not just the one of interest. An empty list means that the
        // view must raise nothing at all.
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
        {"a text cut to one character", text("abcdef").lineLimit(1).frame(25, std::nullopt), {K::cutToNothing}},
        {"a plate laid over a text",
         ZStack(Alignment::topLeading(), {text("abcdef"), Fill(Shape::rectangle(), Color::black()).frame(20, 20)}),
         {K::textOverElement}},
        {"a text on a plate under it",
         ZStack(Alignment::center(), {Fill(Shape::rectangle(), Color::black()).frame(100, 40), text("abc")}),
         {}},
        {"a text on its own background, wider than the text",
         text("abc").background(Fill(Shape::rectangle(), Color::black()).frame(80, 20)),
         {}},
        {"a faint plate shows the text through it",
         ZStack(Alignment::topLeading(),
                {text("abcdef"), Fill(Shape::rectangle(), Color::black().withOpacity(0.2)).frame(20, 20)}),
         {}},
        {"a text across an outline",
         ZStack(Alignment::center(),
                {StrokeBorder(Shape::rectangle(), Color::black(), 2).frame(100, 40), text("abcdefghijkl")}),
         {K::textOverElement}},
        {"a text inside an outline",
         ZStack(Alignment::center(), {StrokeBorder(Shape::rectangle(), Color::black(), 2).frame(100, 40), text("abc")}),
         {}},
        {"a tempo cut to look like another", text("1200").lineLimit(1).frame(35, std::nullopt), {K::numberCut}},
        {"a caption cut after its number", text("120 bpm").lineLimit(1).frame(45, std::nullopt), {K::numberCut}},
        {"a caption cut after its word", text("120 bpm").lineLimit(1).frame(65, std::nullopt), {}},
        {"a number clipped at its leading edge",
         Number("120:00")
             .font(Font::system(20))
             .fixedSize()
             .frame(50, 30, Alignment::trailing())
             .clipShape(Shape::rectangle()),
         {K::truncated, K::numberCut}},
        {"a number shrinks rather than lose a digit",
         Number("1200").font(Font::system(20)).minimumScaleFactor(0.9).frame(35, std::nullopt),
         {K::shrunk}},
        {"a number within its minimum scale",
         Number("1200").font(Font::system(20)).minimumScaleFactor(0.8).frame(35, std::nullopt),
         {}},
        {"days of a row cut to the same",
         HStack(Alignment::center(), 4,
                {text("week one").lineLimit(1).frame(55, std::nullopt),
                 text("week two").lineLimit(1).frame(55, std::nullopt),
                 text("day").lineLimit(1).frame(55, std::nullopt)}),
         {K::indistinct}},
        {"the same text twice in a row", HStack(Alignment::center(), 4, {text("ab"), text("ab")}), {}},
    };
    // A failing row does not stop the loop, so one run shows each row that went wrong.
    for (const auto& c : cases) EXPECT_EQ(findings(c.view), c.expected) << c.what;
}

TEST(LayoutCheck, FindsAPictureThatDoesNotDrawTheTreesLines) {
    // A name with a line break, limited to one line: the tree shows one line, cut.
    const View view = text("Warm\nup").lineLimit(1).frame(canvas.width, canvas.height);
    // The view already has the canvas's size from its own frame, so it is laid out directly rather
    // than through `findings`. The tree itself is needed below, for the display list and for the
    // comparison.
    const FrameNode tree = layout(view, ProposedSize::exactly(canvas), Environment{}, view_support::layoutServices);
    // The lookup callback can answer nothing because the view holds only a text.
    const DisplayList list = buildDisplayList(
        tree, canvas, [](const std::string&, Appearance) { return std::nullopt; }, WidgetRenderingMode::fullColor,
        Appearance::light);
    // What a renderer reports: one that sets the tree's lines, one that sets the text on its own
    // and breaks it at the line feed, and one that draws a text the tree lacks.
    std::vector<DrawnText> faithful, ownLines;
    // Place and text are taken from the display list, so that each record can be matched with the
    // tree's text and differs from it at most in its lines.
    for (const auto& c : list.commands) {
        if (c.kind != DrawCommand::Kind::text) continue;
        // The lines stay empty for now; they are filled in from the tree once it has been
        // searched.
        faithful.push_back({c.rect, c.textRequest.text, {}});
        // Two lines where the tree has one, at the same place and with the same text, so a finding
        // can come only from the line breaks.
        ownLines.push_back({c.rect, c.textRequest.text, {"Warm", "up"}});
    }
    // Must hold before `faithful[0]` is used below.
    ASSERT_EQ(faithful.size(), 1u);
    std::vector<std::string> treeLines;
    // A `std::function` rather than `auto`, because the lambda calls itself by name. Each text
    // found replaces the lines of the one before, which is enough for a tree with a single text.
    const std::function<void(const FrameNode&)> find = [&](const FrameNode& n) {
        if (n.isText()) treeLines = n.textLayout.lineTexts;
        for (const auto& child : n.children) find(child);
    };
    find(tree);
    // With one line in the tree, the two lines of `ownLines` are sure to differ from it.
    ASSERT_EQ(treeLines.size(), 1u);
    faithful[0].lines = treeLines;
    // Copied only after the lines are filled in, so its first record agrees with the tree and the
    // added one is the sole cause of a finding.
    std::vector<DrawnText> stray = faithful;
    stray.push_back({{{0, 0}, {50, 20}}, "stray", {"stray"}});

    const auto kinds = [&](const std::vector<DrawnText>& drawn) {
        std::vector<LayoutFindingKind> out;
        // The third argument is what turns on the comparison with the drawn texts; `findings`
        // above leaves it out.
        for (const auto& f : host::checkLayout(tree, canvas, &drawn)) {
            // The text is cut by its line limit and may raise findings of its own. They would be
            // the same for all three drawings, so only the kind under test is kept.
            if (f.kind == LayoutFindingKind::drawnUnlikeTree) out.push_back(f.kind);
        }
        return out;
    };
    EXPECT_TRUE(kinds(faithful).empty());
    // Exactly one finding is expected: a text broken differently is reported once, not once for
    // each line.
    EXPECT_EQ(kinds(ownLines), std::vector{LayoutFindingKind::drawnUnlikeTree});
    EXPECT_EQ(kinds(stray), std::vector{LayoutFindingKind::drawnUnlikeTree});
}

// A range includes both its ends and is spelled out in order of size. The results follow the order
// of the arguments, so "xSmall" stays last although it is smaller than the rest.
TEST(LayoutCheck, DynamicTypeRangesAreRead) {
    EXPECT_EQ(host::parseDynamicTypes({"large"}), std::vector<std::string>{"large"});
    EXPECT_EQ(host::parseDynamicTypes({"xxxLarge..accessibility2", "xSmall"}),
              (std::vector<std::string>{"xxxLarge", "accessibility1", "accessibility2", "xSmall"}));
    EXPECT_THROW(host::parseDynamicTypes({"huge"}), platform::foundation::Error);
    // Both names are valid here, but the range runs backwards, which is an error and not an empty
    // list.
    EXPECT_THROW(host::parseDynamicTypes({"large..small"}), platform::foundation::Error);
}

// An entry holds a finding when each key it gives matches; a key it leaves out matches anything.
// The first entry names no subject, so "120" plays no part, and the second names neither widget
// nor size.
TEST(CheckBaseline, HoldsFindingsByVariantElementAndKindNotPosition) {
    const auto baseline = host::CheckBaseline::parse(R"([
        {"finding": "cutToNothing", "kind": "LiveActivity", "dynamicType": ["xxLarge", "xxxLarge"],
         "why": "the minimal island is small"},
        {"finding": "textOverElement", "subject": ["Time Signature", "Taktart"], "why": "the mark's corner"}])");
    // Builds a finding as `holds` reads it. An entry's "subject" list needs just one name in
    // common with the finding's "subjects", so "Taktart" is enough and the added "Shape" does no
    // harm. The frame is there although no entry mentions one, to show that a position does not
    // keep a finding from matching.
    const auto finding = [](const char* kind, const char* widget, const char* size, const char* subject) {
        platform::json::Json line = platform::json::Json::object();
        line["finding"] = kind;
        line["kind"] = widget;
        line["dynamicType"] = size;
        line["subjects"] = std::vector<std::string>{subject, "Shape"};
        line["frame"] = platform::json::Json::object({{"x", 1.5}});
        return line;
    };
    EXPECT_TRUE(baseline.holds(finding("cutToNothing", "LiveActivity", "xxxLarge", "120")));
    // This and the next line each change one thing from the finding held above, first the size and
    // then the kind of finding.
    EXPECT_FALSE(baseline.holds(finding("cutToNothing", "LiveActivity", "large", "120")));
    EXPECT_FALSE(baseline.holds(finding("overlap", "LiveActivity", "xxxLarge", "120")));
    EXPECT_TRUE(baseline.holds(finding("textOverElement", "MetronomeControlWidget", "large", "Taktart")));
    EXPECT_FALSE(baseline.holds(finding("textOverElement", "MetronomeControlWidget", "large", "Tempo")));

    // In turn: no array, an entry that is no object, one without a reason, one without a finding,
    // a finding of the wrong type, an empty list of findings, and text that is not JSON. Each must
    // throw rather than be skipped.
    for (const char* bad : {"{}", "[1]", R"([{"finding": "overlap"}])", R"([{"frame": "x", "why": "w"}])",
                            R"([{"finding": 3, "why": "w"}])", R"([{"finding": [], "why": "w"}])", "[{"}) {
        EXPECT_THROW(host::CheckBaseline::parse(bad), platform::foundation::Error) << bad;
    }
}
