// The layout rules, with the fake text measurer (every character half the font size wide, a
// line the font's leading high), so that every frame is exact.

#include <limits>

#include <gtest/gtest.h>

#include "platform/ui/Layout.h"

using namespace platform::ui;

namespace {

const FakeTextMeasurer fakeText;
const LayoutServices services{fakeText, nullptr, [](const node::Image& image, const Environment& env) {
                                  // Symbols are a square of the font size; assets 40 × 20.
                                  const double size = resolve(env.font, env.dynamicTypeSize).size;
                                  return image.systemSymbol ? Size{size, size} : Size{40, 20};
                              }};

FrameNode lay(const View& view, ProposedSize proposal = {338, 158}) {
    return layout(view, proposal, Environment{}, services);
}

// Follows the first child through modifier nodes to the node of the view itself.
const FrameNode& content(const FrameNode& node) {
    const FrameNode* n = &node;
    while (!n->children.empty() &&
           (n->kind == FrameKind::frame || n->kind == FrameKind::flexFrame || n->kind == FrameKind::padding ||
            n->kind == FrameKind::environment || n->kind == FrameKind::fixedSize ||
            n->kind == FrameKind::layoutPriority || n->kind == FrameKind::offset || n->kind == FrameKind::identity)) {
        n = &n->children[0];
    }
    return *n;
}

Rect rect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

View box(double w, double h) {
    return ColorView(Color::black()).frame(w, h);
}

// Text in a 20-point system font: characters 10 wide, lines 24 high.
View text(std::string s) {
    return Verbatim(std::move(s)).font(Font::system(20));
}

} // namespace

TEST(Layout, StacksPlaceChildrenInOrderWithSpacingAndAlignment) {
    const struct {
        HorizontalAlignment alignment;
        double smallX;
    } cases[] = {
        {HorizontalAlignment::leading, 0}, {HorizontalAlignment::center, 10}, {HorizontalAlignment::trailing, 20}};
    for (const auto& c : cases) {
        const auto stack = lay(VStack({c.alignment, VerticalAlignment::center}, 5, {box(40, 10), box(20, 30)}));
        EXPECT_EQ(stack.frame, rect(0, 0, 40, 45));
        EXPECT_EQ(stack.children[0].frame, rect(0, 0, 40, 10));
        EXPECT_EQ(stack.children[1].frame, rect(c.smallX, 15, 20, 30));
    }
    const auto row = lay(HStack(Alignment::bottom(), 8, {box(10, 10), box(10, 30)}));
    EXPECT_EQ(row.frame, rect(0, 0, 28, 30));
    EXPECT_EQ(row.children[0].frame, rect(0, 20, 10, 10));
    EXPECT_EQ(row.children[1].frame, rect(18, 0, 10, 30));
}

TEST(Layout, StacksShareSpaceLeastFlexibleFirst) {
    // Three colours share 300 equally.
    const auto equal = lay(
        HStack({}, 0, {ColorView(Color::black()), ColorView(Color::black()), ColorView(Color::black())}), {300, 50});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(equal.children[i].frame, rect(100.0 * i, 0, 100, 50));

    // A text takes what it needs first (it is less flexible), the colour the rest.
    const auto mixed = lay(HStack({}, 10, {ColorView(Color::black()), text("abcd")}), {300, 50});
    EXPECT_EQ(content(mixed.children[1]).frame, rect(260, 13, 40, 24));
    EXPECT_EQ(mixed.children[0].frame, rect(0, 0, 250, 50));

    // A higher layout priority is served before the others, which keep their minimum.
    const auto prioritized = lay(HStack({}, 0, {text("aaaaaaaaaa"), text("bbbbbbbbbb").layoutPriority(1)}), {150, 100});
    EXPECT_EQ(content(prioritized.children[1]).frame.size.width, 100);
    EXPECT_EQ(content(prioritized.children[0]).frame.size.width, 50);
}

TEST(Layout, SpacersPushAndKeepTheirMinimum) {
    const auto column = lay(VStack(Alignment::leading(), 0, {box(10, 10), Spacer(0), box(20, 20)}), {100, 100});
    EXPECT_EQ(column.frame, rect(0, 0, 20, 100));
    EXPECT_EQ(column.children[1].frame, rect(0, 10, 0, 70));
    EXPECT_EQ(column.children[2].frame, rect(0, 80, 20, 20));
    // Squeezed, a spacer keeps its minimum length.
    const auto squeezed = lay(HStack({}, 0, {box(90, 10), Spacer(15), box(20, 10)}), {100, 10});
    EXPECT_EQ(squeezed.children[1].frame.size.width, 15);
    EXPECT_EQ(squeezed.frame.size.width, 125);
    // Sized last: a text beside a spacer takes all it needs before the spacer gets the rest.
    const auto row = lay(HStack(Alignment::center(), 0, {text("12345678"), Spacer(0)}), {100, 100});
    EXPECT_EQ(row.children[0].frame.size, (Size{80, 24}));
    EXPECT_EQ(row.children[1].frame.size.width, 20);
}

TEST(Layout, ZStacksTakeTheirLargestChildAndAlign) {
    const auto z = lay(ZStack(Alignment::bottomTrailing(), {box(40, 20), box(10, 30)}));
    EXPECT_EQ(z.frame, rect(0, 0, 40, 30));
    EXPECT_EQ(content(z.children[0]).frame, rect(0, 10, 40, 20));
    EXPECT_EQ(content(z.children[1]).frame, rect(30, 0, 10, 30));
}

TEST(Layout, FixedFramesAreExactAndAlignTheirChild) {
    const auto framed = lay(text("ab").frame(100, 50, Alignment::topTrailing()));
    EXPECT_EQ(framed.frame, rect(0, 0, 100, 50));
    EXPECT_EQ(content(framed.children[0]).frame, rect(80, 0, 20, 24));
    // Only a height: the width is the child's.
    EXPECT_EQ(lay(text("abc").frame(std::nullopt, 52)).frame, rect(0, 0, 30, 52));
    // A child larger than its frame overflows it, centred.
    const auto overflow = lay(box(60, 60).frame(40, 40));
    EXPECT_EQ(overflow.frame, rect(0, 0, 40, 40));
    EXPECT_EQ(overflow.children[0].frame, rect(-10, -10, 60, 60));
}

TEST(Layout, FlexibleFramesClampTheProposal) {
    using modifier::FlexFrame;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        FlexFrame frame;
        ProposedSize proposal;
        double width;
    } cases[] = {
        {"max infinity fills", {{}, {}, inf, {}, {}, {}, {}}, {338, 100}, 338},
        {"max infinity, ideal offered", {{}, {}, inf, {}, {}, {}, {}}, {std::nullopt, 100}, 30},
        {"max below the child", {{}, {}, 20.0, {}, {}, {}, {}}, {338, 100}, 20},
        {"min above the child", {50.0, {}, {}, {}, {}, {}, {}}, {338, 100}, 50},
        {"min under a small proposal", {50.0, {}, {}, {}, {}, {}, {}}, {10, 100}, 50},
        {"min and max clamp the proposal", {50.0, {}, 200.0, {}, {}, {}, {}}, {338, 100}, 200},
    };
    for (const auto& c : cases) {
        FlexFrame frame = c.frame;
        const auto node = lay(text("abc").frame(frame), c.proposal);
        EXPECT_EQ(node.frame.size.width, c.width) << c.name;
    }
    const auto leading = lay(text("abc").frameMaxWidth(Alignment::leading()), {200, 50});
    EXPECT_EQ(content(leading.children[0]).frame.origin.x, 0);
}

TEST(Layout, PaddingShrinksTheProposalAndGrowsTheSize) {
    const auto padded = lay(ColorView(Color::black()).padding(18), {158, 158});
    EXPECT_EQ(padded.frame, rect(0, 0, 158, 158));
    EXPECT_EQ(padded.children[0].frame, rect(18, 18, 122, 122));
    const auto some = lay(box(10, 10).padding({1, 2, 3, 4}));
    EXPECT_EQ(some.frame, rect(0, 0, 16, 14));
    EXPECT_EQ(content(some).frame.origin, (Point{2, 1}));
}

TEST(Layout, OverlaysAndBackgroundsFollowTheBase) {
    const auto node = lay(box(100, 40)
                              .overlay(box(44, 44).offset(6, -6), Alignment::topTrailing())
                              .background(ColorView(Color::white())));
    EXPECT_EQ(node.frame, rect(0, 0, 100, 40));
    // Background first (drawn behind), then the base.
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_EQ(node.children[0].kind, FrameKind::backgroundContent);
    EXPECT_EQ(node.children[0].children[0].frame, rect(0, 0, 100, 40));
    const FrameNode& overlay = node.children[1];
    EXPECT_EQ(overlay.frame, rect(0, 0, 100, 40));
    const FrameNode& moved = overlay.children[1].children[0]; // OverlayContent > Offset
    EXPECT_EQ(moved.frame, rect(56, 0, 44, 44));              // its layout place
    EXPECT_EQ(moved.children[0].frame, rect(62, -6, 44, 44)); // drawn moved
}

TEST(Layout, TextWrapsShrinksThenTruncates) {
    // 12 characters, 10 wide each; 60 offered: two lines.
    EXPECT_EQ(content(lay(text("abcdefghijkl"), {60, 100})).frame.size, (Size{60, 48}));
    // Fixed size ignores the offered width.
    EXPECT_EQ(content(lay(text("abcdefghijkl").fixedSize(), {60, 100})).frame.size, (Size{120, 24}));
    // One line allowed, shrinking to half: it shrinks until it fits.
    const auto shrunk = content(lay(text("abcdefghijkl").lineLimit(1).minimumScaleFactor(0.5), {60, 100}));
    EXPECT_NEAR(shrunk.textLayout.scale, 0.5, 1e-9);
    EXPECT_FALSE(shrunk.textLayout.truncated);
    EXPECT_EQ(shrunk.textLayout.lines, 1);
    // Shrinking not enough: the tail is cut.
    const auto cut = content(lay(text("abcdefghijkl").lineLimit(1).minimumScaleFactor(0.7), {60, 100}));
    EXPECT_TRUE(cut.textLayout.truncated);
    EXPECT_NEAR(cut.textLayout.scale, 0.7, 1e-9);
    EXPECT_LE(cut.frame.size.width, 60);
    // Line spacing goes between lines.
    EXPECT_EQ(content(lay(text("abcdefghijkl").lineSpacing(2), {60, 100})).frame.size.height, 50);
    // Offered less height than its lines need: the lines that fit, at least one, the last one cut.
    const struct {
        double height;
        int lines;
    } offered[] = {{100, 3}, {60, 2}, {47, 1}, {10, 1}};
    for (const auto& [height, lines] : offered) {
        const auto set = content(lay(text("abcdefghijklmnop"), {60, height}));
        EXPECT_EQ(set.textLayout.lines, lines) << height;
        EXPECT_EQ(set.textLayout.truncated, lines < 3) << height;
        EXPECT_EQ(set.frame.size.height, lines * 24) << height;
    }
}

TEST(Layout, ShapesTakeTheProposalOrTenPoints) {
    EXPECT_EQ(lay(Fill(Shape::capsule(), Color::black()), {100, 58}).frame.size, (Size{100, 58}));
    EXPECT_EQ(lay(Fill(Shape::circle(), Color::black()).fixedSize(), {100, 58}).frame.size, (Size{10, 10}));
}

// A frame that is no finite rectangle is the caller's fault (here an unlimited width offered to a
// shape, which takes what it is offered): where invariants are checked it stops the program
// rather than reach drawing and hit testing.
TEST(Layout, AFrameThatIsNotFiniteStopsTheProgram) {
#if !defined(METRONOME_CHECK_INVARIANTS)
    GTEST_SKIP() << "invariants are checked in the sanitizer, fuzz and debug builds";
#else
    const double unlimited = std::numeric_limits<double>::infinity();
    EXPECT_DEATH(lay(Fill(Shape::capsule(), Color::black()), {unlimited, 58}),
                 "layout places every view in a finite frame");
#endif
}

TEST(Layout, ImagesKeepTheirSizeOrFitTheProposal) {
    EXPECT_EQ(lay(Image("Presets")).frame.size, (Size{40, 20}));
    EXPECT_EQ(lay(Image("Presets").resizable(), {100, 100}).frame.size, (Size{100, 100}));
    EXPECT_EQ(lay(Image("Presets").resizable().aspectRatioFit(), {100, 100}).frame.size, (Size{100, 50}));
    EXPECT_EQ(lay(SystemImage("plus").font(Font::style(TextStyle::headline))).frame.size, (Size{17, 17}));
}

TEST(Layout, AnImageReadsItsOwnSizeOnlyWhereItCounts) {
    int asked = 0;
    const LayoutServices counting{fakeText, nullptr, [&asked](const node::Image&, const Environment&) {
                                      ++asked;
                                      return Size{40, 20};
                                  }};
    const auto sizeOf = [&](const View& view, ProposedSize proposal) {
        return layout(view, proposal, Environment{}, counting).frame.size;
    };
    // Offered both axes, a resizable image takes them: its art need not be read.
    EXPECT_EQ(sizeOf(Image("Presets").resizable(), {100, 100}), (Size{100, 100}));
    EXPECT_EQ(sizeOf(Image("Presets").resizable().frame(30, 60), {338, 158}), (Size{30, 60}));
    EXPECT_EQ(asked, 0);
    // Its own size counts on an axis offered nothing, to keep its ratio, and when not resizable.
    const std::pair<View, Size> reading[] = {{Image("Presets").resizable().fixedSize(), {40, 20}},
                                             {Image("Presets").resizable().aspectRatioFit(), {100, 50}},
                                             {Image("Presets"), {40, 20}}};
    for (const auto& [view, size] : reading) {
        asked = 0;
        EXPECT_EQ(sizeOf(view, {100, 100}), size);
        EXPECT_GT(asked, 0);
    }
}

TEST(Layout, ViewThatFitsTakesTheFirstThatFits) {
    const View choice = ViewThatFits({text("a long text"), text("short"), text("x")});
    EXPECT_EQ(content(lay(choice, {200, 50}).children[0]).text, "a long text");
    EXPECT_EQ(content(lay(choice, {60, 50}).children[0]).text, "short");
    EXPECT_EQ(content(lay(choice, {5, 50}).children[0]).text, "x");
}

TEST(Layout, GeometryReadersHandTheirSizeToTheirContent) {
    Size seen;
    const auto node = lay(GeometryReader([&](Size size) {
                              seen = size;
                              return box(size.width / 2, 10);
                          }),
                          {164, 164});
    EXPECT_EQ(seen, (Size{164, 164}));
    EXPECT_EQ(node.frame.size, (Size{164, 164}));
}

TEST(Layout, EnvironmentFlowsDownToTexts) {
    const auto node = lay(VStack({}, 0, {Verbatim("ab"), Verbatim("cd").font(Font::style(TextStyle::caption1))})
                              .font(Font::style(TextStyle::title2)));
    EXPECT_EQ(content(node).children[0].frame.size, (Size{22, 28}));
    EXPECT_EQ(content(content(node).children[1]).frame.size, (Size{12, 16}));
}

TEST(Layout, TimerTextsShowElapsedMinutesAndSeconds) {
    using platform::foundation::Date;
    EXPECT_EQ(timerTextString({Date(0), Date(60000), std::nullopt}, Date(754)), "12:34");
    EXPECT_EQ(timerTextString({Date(0), Date(60000), Date(4502)}, Date(9999)), "75:02");
    EXPECT_EQ(timerTextString({Date(100), Date(200), std::nullopt}, Date(50)), "0:00");
    EXPECT_EQ(timerTextString({Date(100), Date(200), std::nullopt}, Date(1e300)), "1:40");

    // A timer, as every number, keeps to one line and never loses a digit: it shrinks to its
    // minimum scale, then on until it fits; offered too little for any scale, it is wider than
    // offered.
    Environment env;
    env.now = Date(7200);
    const auto timer = [&](double width, double minimumScale) {
        const FrameNode root = layout(
            TimerText(Date(0), Date(60000), std::nullopt).font(Font::system(20)).minimumScaleFactor(minimumScale),
            {width, 100}, env, services);
        return FrameNode(content(root));
    };
    EXPECT_EQ(timer(100, 1).text, "120:00");
    EXPECT_EQ(timer(100, 1).frame.size, (Size{60, 24}));
    const auto shrunk = timer(50, 0.9);
    EXPECT_FALSE(shrunk.textLayout.truncated);
    EXPECT_EQ(shrunk.textLayout.lines, 1);
    EXPECT_NEAR(shrunk.textLayout.scale, 0.83, 0.01);
    EXPECT_LE(shrunk.frame.size.width, 50);
    const auto tiny = timer(1, 0.9);
    EXPECT_FALSE(tiny.textLayout.truncated);
    EXPECT_EQ(tiny.textLayout.lineTexts, std::vector<std::string>{"120:00"});
    EXPECT_GT(tiny.frame.size.width, 1);
}

TEST(Layout, NumbersShrinkRatherThanLoseADigit) {
    // Characters 10 wide: "10000" wants 50 points.
    const auto number = [](const View& view, double width) {
        const FrameNode root = layout(view.font(Font::system(20)), {width, 100}, Environment{}, services);
        return FrameNode(content(root));
    };
    for (const double width : {45.0, 30.0, 12.0}) {
        SCOPED_TRACE(width);
        const auto n = number(Number("10000").minimumScaleFactor(0.6), width);
        EXPECT_FALSE(n.textLayout.truncated);
        EXPECT_EQ(n.textLayout.lineTexts, std::vector<std::string>{"10000"});
        EXPECT_LE(n.frame.size.width, width);
    }
    // Within its minimum scale it is any text; a text that is no number is cut as before, here
    // to look like another number.
    EXPECT_NEAR(number(Number("10000").minimumScaleFactor(0.6), 45).textLayout.scale, 0.9, 0.01);
    EXPECT_EQ(number(Verbatim("10000").lineLimit(1).minimumScaleFactor(0.6), 12).textLayout.lineTexts.front(),
              "1\u2026");
    // A number is one line, also without a line limit.
    EXPECT_EQ(number(Number("12 345"), 35).textLayout.lines, 1);
}

// The frame tree as text, to compare two layouts whole.
std::string dump(const FrameNode& node) {
    std::string out = std::string(frameKindNames.name(node.kind)) + " " + std::to_string(node.frame.minX()) + "," +
                      std::to_string(node.frame.minY()) + " " + std::to_string(node.frame.size.width) + "x" +
                      std::to_string(node.frame.size.height) + " " + node.text + "\n";
    for (const auto& child : node.children) out += dump(child);
    return out;
}

TEST(Layout, BuildersRunOncePerNodeAndSizesAreNeverTakenFromAnotherView) {
    // A toggle's style draws fresh views every time it is asked; a stack measures its children
    // several times. The style runs once, and its pill takes the width the row leaves it.
    int styles = 0;
    const auto row = [&] {
        return HStack(Alignment::center(), 8, {box(80, 58), Toggle(false, {"Intent", {}}, text("label"), [&](bool) {
                                                   ++styles;
                                                   return text("Start").frameMaxWidth().frame(std::nullopt, 58);
                                               })});
    };
    LayoutStatistics statistics;
    const FrameNode first = layout(row(), {302, 58}, Environment{}, services, {}, &statistics);
    EXPECT_EQ(styles, 1);
    EXPECT_EQ(first.children[1].frame, rect(88, 0, 214, 58));
    EXPECT_GT(statistics.cacheHits, 0u);
    EXPECT_EQ(statistics.placements, statistics.builds);

    // Many passes over fresh views whose addresses the allocator reuses give the same tree.
    const std::string expected = dump(first);
    for (int i = 0; i < 50; ++i) {
        LayoutStatistics again;
        EXPECT_EQ(dump(layout(row(), {302, 58}, Environment{}, services, {}, &again)), expected);
        EXPECT_EQ(again.measures, statistics.measures);
    }

    // A geometry reader's content is built once, for the size it was given.
    std::vector<Size> asked;
    layout(VStack({}, 0,
                  {GeometryReader([&](Size size) {
                       asked.push_back(size);
                       return box(size.width, size.height);
                   }),
                   box(10, 10)}),
           {100, 100}, Environment{}, services);
    EXPECT_EQ(asked, (std::vector<Size>{{100, 90}}));
}

TEST(Layout, TextsReportTheirLinesAsSet) {
    // 10 characters of 10 points in 45 points: four to a line, the last line cut to its limit.
    const auto wrapped = content(lay(text("abcdefghij"), {45, 100}));
    EXPECT_EQ(wrapped.textLayout.lineTexts, (std::vector<std::string>{"abcd", "efgh", "ij"}));
    EXPECT_TRUE(wrapped.textLayout.wordBroken);
    const auto cut = content(lay(text("abcdefghij").lineLimit(2), {45, 100}));
    EXPECT_EQ(cut.textLayout.lineTexts, (std::vector<std::string>{"abcd", "efg…"}));
    EXPECT_TRUE(cut.textLayout.truncated);
    // Drawing sets the very request layout measured: the width offered, not the frame's.
    EXPECT_EQ(cut.textRequest.maxWidth, 45);
    EXPECT_EQ(cut.textRequest.lineLimit, 2);
    EXPECT_FALSE(content(lay(text("ab cd"), {30, 100})).textLayout.wordBroken);

    // Outside text is cut before it is set: a name of any length costs what a short one does.
    const std::string longName(100000, 'W');
    const auto name = content(lay(text(longName).lineLimit(1), {100, 30}));
    EXPECT_EQ(name.text.size(), maximumTextCharacters);
    EXPECT_TRUE(name.textLayout.truncated);
    // Never inside a character.
    EXPECT_EQ(prefixOfCharacters("\u00e9\u00e9\u00e9", 2), 4u);
}

TEST(Layout, WhatAClipOrTheWidgetsEdgeCutsAwayIsMarked) {
    const auto root = lay(VStack(Alignment::leading(), 0,
                                 {box(100, 50), box(80, 10).frame(20, 10).clipShape(Shape::rectangle()), box(50, 200)}),
                          {100, 100});
    const auto* inClip = &root.children[1];
    while (!inClip->children.empty()) inClip = &inClip->children[0];
    EXPECT_TRUE(inClip->clipped);
    EXPECT_FALSE(content(root.children[0]).clipped);
    EXPECT_TRUE(content(root.children[2]).clipped); // leaves the widget's 100 points
}

TEST(Style, TextStylesFollowDynamicType) {
    EXPECT_EQ(resolve(Font::style(TextStyle::headline), DynamicTypeSize::large),
              (ResolvedFont{17, 22, FontWeight::semibold, FontDesign::standard, false}));
    EXPECT_EQ(resolve(Font::style(TextStyle::caption2), DynamicTypeSize::accessibility5).size, 40);
    EXPECT_EQ(resolve(Font::style(TextStyle::body, FontWeight::bold), DynamicTypeSize::xSmall).weight,
              FontWeight::bold);
    EXPECT_EQ(resolve(Font::system(33, FontWeight::regular, FontDesign::monospaced), DynamicTypeSize::xxxLarge).size,
              33);
}

// A fixed size scaled like a text style is resolved with the category, as the styles are, with
// the leading of its scaled size.
TEST(Style, ScaledSizesFollowTheirTextStyle) {
    const Font numeral = Font::system(44).withMonospacedDigits().scaledLike(TextStyle::largeTitle);
    EXPECT_EQ(resolve(numeral, DynamicTypeSize::large),
              (ResolvedFont{44, 53, FontWeight::regular, FontDesign::standard, true}));
    const ResolvedFont small = resolve(numeral, DynamicTypeSize::xSmall);
    EXPECT_DOUBLE_EQ(small.size, 44 * 31.0 / 34);
    EXPECT_EQ(small.leading, 48);
    EXPECT_DOUBLE_EQ(resolve(numeral, DynamicTypeSize::accessibility5).size, 44 * 60.0 / 34);
}
