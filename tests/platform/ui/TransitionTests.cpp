// The change from one entry's tree to the next: what moves, what is replaced, what fades in and
// out, at which share of the change; with the fake text measurer, so that every frame is exact.

#include <gtest/gtest.h>

#include "platform/ui/DisplayList.h"
#include "platform/ui/Transition.h"

using namespace platform::ui;

namespace {

const FakeTextMeasurer transitionText;
const LayoutServices transitionServices{transitionText, nullptr, [](const node::Image&, const Environment&) {
                                            return Size{40, 20};
                                        }};

FrameNode laidOut(const View& view) {
    return layout(view.frame(200, 100), ProposedSize{200, 100}, Environment{}, transitionServices);
}

View block(double w, double h, Color color = Color::black()) {
    return ColorView(std::move(color)).frame(w, h);
}

// Every node with what draws: "kind x y w h [opacity]" a line, children indented.
void treeText(const FrameNode& node, std::string& out, int depth = 0) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + std::string(frameKindNames.name(node.kind));
    const Rect& f = node.frame;
    for (const double v : {f.origin.x, f.origin.y, f.size.width, f.size.height}) out += " " + std::to_string(v);
    if (const auto* o = node.modifier<modifier::Opacity>()) out += " opacity " + std::to_string(o->value);
    if (node.isText()) out += " \"" + node.text + "\"";
    out += "\n";
    for (const auto& child : node.children) treeText(child, out, depth + 1);
}
std::string treeText(const FrameNode& node) {
    std::string out;
    treeText(node, out);
    return out;
}

// The opacities of the fading layers, in drawing order.
std::vector<double> opacities(const FrameNode& node) {
    std::vector<double> out;
    const auto walk = [&](auto& self, const FrameNode& n) -> void {
        if (const auto* o = n.modifier<modifier::Opacity>()) out.push_back(o->value);
        for (const auto& child : n.children) self(self, child);
    };
    walk(walk, node);
    return out;
}

// The frames of the colour fills, in drawing order.
std::vector<Rect> fillFrames(const FrameNode& node) {
    std::vector<Rect> out;
    const auto walk = [&](auto& self, const FrameNode& n) -> void {
        if (n.content<node::ColorFill>()) out.push_back(n.frame);
        for (const auto& child : n.children) self(self, child);
    };
    walk(walk, node);
    return out;
}

} // namespace

TEST(Transition, TheTimingEasesInAndOut) {
    EXPECT_EQ(easeInEaseOut(0), 0);
    EXPECT_EQ(easeInEaseOut(1), 1);
    EXPECT_NEAR(easeInEaseOut(0.5), 0.5, 1e-9);
    EXPECT_LT(easeInEaseOut(0.1), 0.1 / 2);     // slow to start...
    EXPECT_GT(easeInEaseOut(0.9), 1 - 0.1 / 2); // ...and to end
    for (double p = 0; p < 1; p += 0.05) EXPECT_LE(easeInEaseOut(p), easeInEaseOut(p + 0.05));
    EXPECT_EQ(easeInEaseOut(-1), 0);
    EXPECT_EQ(easeInEaseOut(std::nan("")), 0);
    EXPECT_EQ(easeInEaseOut(7), 1);
}

TEST(Transition, ItsEndsAreTheTwoTreesAsTheyAre) {
    const auto from = laidOut(HStack(Alignment::center(), 0, {block(20, 20), Verbatim("120")}));
    const auto to = laidOut(HStack(Alignment::center(), 0, {block(40, 20), Verbatim("121")}));
    EXPECT_EQ(treeText(transitionFrame(from, to, 0)), treeText(from));
    EXPECT_EQ(treeText(transitionFrame(from, to, 1)), treeText(to));
    EXPECT_EQ(treeText(transitionFrame(from, to, -0.5)), treeText(from));
    EXPECT_EQ(treeText(transitionFrame(from, to, 2)), treeText(to));
}

TEST(Transition, WhatKeepsItsIdentityMovesAndResizes) {
    const auto from = laidOut(HStack(Alignment::center(), 0, {block(20, 20), Spacer(), block(10, 10)}));
    const auto to = laidOut(HStack(Alignment::center(), 0, {block(40, 40), Spacer(), block(10, 10)}));
    const auto half = transitionFrame(from, to, 0.5);
    // Nothing fades: the same boxes, half way between their frames.
    EXPECT_TRUE(opacities(half).empty()) << treeText(half);
    const auto a = fillFrames(from), b = fillFrames(to), m = fillFrames(half);
    ASSERT_EQ(m.size(), 2u);
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_NEAR(m[i].origin.y, (a[i].origin.y + b[i].origin.y) / 2, 1e-9);
        EXPECT_NEAR(m[i].size.width, (a[i].size.width + b[i].size.width) / 2, 1e-9);
    }
    EXPECT_NEAR(m[0].size.width, 30, 1e-9);
}

TEST(Transition, AChangedIdentityIsReplaced) {
    // As the play toggle: its identity keyed by the play state.
    const auto from = laidOut(block(30, 30, Color::black()).id("stopped"));
    const auto to = laidOut(block(30, 30, Color::white()).id("playing"));
    const double share = easeInEaseOut(0.25);
    const auto frame = transitionFrame(from, to, 0.25);
    EXPECT_EQ(opacities(frame), (std::vector<double>{1 - share, share})) << treeText(frame);
    // The same identity keeps the node, and only its colour, its own content, crossfades.
    const auto same = transitionFrame(from, laidOut(block(30, 30, Color::white()).id("stopped")), 0.25);
    EXPECT_EQ(opacities(same), (std::vector<double>{1 - share, share})) << treeText(same);
    const auto still = transitionFrame(from, laidOut(block(30, 30, Color::black()).id("stopped")), 0.25);
    EXPECT_TRUE(opacities(still).empty()) << treeText(still);
}

TEST(Transition, ListItemsAreMatchedByTheirIdentity) {
    const auto list = [](const std::vector<std::string>& ids) {
        std::vector<View> rows;
        for (const auto& id : ids) rows.push_back(block(50, 10).id(id));
        return laidOut(VStack({HorizontalAlignment::leading, VerticalAlignment::center}, 0, std::move(rows)));
    };
    // "a" leaves, "b" and "c" move up, "d" comes.
    const auto from = list({"a", "b", "c"}), to = list({"b", "c", "d"});
    const double share = easeInEaseOut(0.5);
    const auto frame = transitionFrame(from, to, 0.5);
    EXPECT_EQ(opacities(frame), (std::vector<double>{1 - share, share})) << treeText(frame);
    const auto f = fillFrames(frame), a = fillFrames(from), b = fillFrames(to);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], a[0]);                                                 // a, fading out where it was
    EXPECT_NEAR(f[1].origin.y, (a[1].origin.y + b[0].origin.y) / 2, 1e-9); // b, moving up
    EXPECT_NEAR(f[2].origin.y, (a[2].origin.y + b[1].origin.y) / 2, 1e-9); // c
    EXPECT_EQ(f[3], b[2]);                                                 // d, fading in where it goes
}

TEST(Transition, ReducedMotionOnlyCrossfades) {
    const auto from = laidOut(HStack(Alignment::center(), 0, {block(20, 20), Spacer(), block(10, 10)}));
    const auto to = laidOut(HStack(Alignment::center(), 0, {block(40, 40), Spacer(), block(10, 10)}));
    const auto frame = transitionFrame(from, to, 0.5, true);
    // The new picture fades in over the old one, which stays whole beneath it: a widget opaque in
    // both is opaque throughout, as the system's crossfade of two snapshots is.
    EXPECT_EQ(opacities(frame), (std::vector<double>{easeInEaseOut(0.5)}));
    ASSERT_EQ(frame.children.size(), 2u);
    EXPECT_EQ(frame.children[0].modifier<modifier::Opacity>(), nullptr);
    const auto f = fillFrames(frame), a = fillFrames(from), b = fillFrames(to);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], a[0]);
    EXPECT_EQ(f[2], b[0]);
}

// A text that draws the same in both entries moves, though the width it is offered changed with
// what stands beside it: it is neither replaced nor dimmed.
TEST(Transition, ATextOfferedAnotherWidthButDrawnTheSameMoves) {
    const auto row = [](const std::string& tempo) {
        return laidOut(
            HStack(Alignment::center(), 4,
                   {Verbatim(tempo).font(Font::system(20)), Verbatim("Time Signature").font(Font::system(12))}));
    };
    const auto from = row("99"), to = row("100");
    const auto frame = transitionFrame(from, to, 0.5);
    int labels = 0;
    const auto walk = [&](auto& self, const FrameNode& n, bool faded) -> void {
        faded = faded || n.modifier<modifier::Opacity>() != nullptr;
        if (n.isText() && n.text == "Time Signature") {
            ++labels;
            EXPECT_FALSE(faded) << treeText(frame);
        }
        for (const auto& child : n.children) self(self, child, faded);
    };
    walk(walk, frame, false);
    EXPECT_EQ(labels, 1) << treeText(frame);
}

TEST(Transition, ANumberRollsTheDigitsThatChanged) {
    const auto number = [](int value) {
        return laidOut(Verbatim(std::to_string(value))
                           .font(Font::system(20))
                           .fixedSize()
                           .contentTransitionNumericText(static_cast<double>(value)));
    };
    // The characters drawn: "text y opacity" each (opacity 1 for one that stays), leading first.
    const auto digits = [](const FrameNode& frame) {
        std::vector<std::string> out;
        const auto walk = [&](auto& self, const FrameNode& n, double opacity) -> void {
            if (const auto* o = n.modifier<modifier::Opacity>()) opacity = o->value;
            if (n.isText()) {
                char line[96];
                std::snprintf(line, sizeof line, "%s %.3f %.3f", n.text.c_str(), n.frame.origin.y, opacity);
                out.emplace_back(line);
            }
            for (const auto& child : n.children) self(self, child, opacity);
        };
        walk(walk, frame, 1);
        return out;
    };
    const double s = easeInEaseOut(0.5), h = 24; // a 20-point line is 24 high
    const auto at = [](double y, double opacity) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f %.3f", y, opacity);
        return std::string(text);
    };
    const double top = number(120).children[0].frame.origin.y; // the frame centres the text
    const auto grows = digits(transitionFrame(number(120), number(121), 0.5));
    // "1" and "2" stay; the "0" leaves upward as the "1" comes from below.
    EXPECT_EQ(grows, (std::vector<std::string>{"1 " + at(top, 1), "2 " + at(top, 1), "0 " + at(top - h * s, 1 - s),
                                               "1 " + at(top + h * (1 - s), s)}));
    const auto shrinks = digits(transitionFrame(number(121), number(120), 0.5));
    EXPECT_EQ(shrinks[2], "1 " + at(top + h * s, 1 - s)); // downward
    EXPECT_EQ(shrinks[3], "0 " + at(top - h * (1 - s), s));
    // 99 to 100: both nines roll, and a digit enters at the leading side.
    const auto more = digits(transitionFrame(number(99), number(100), 0.5));
    ASSERT_EQ(more.size(), 5u);
    EXPECT_EQ(more[0].substr(0, 2), "1 ");
    EXPECT_NE(more[0].find(at(number(100).children[0].frame.origin.y + h * (1 - s), s)), std::string::npos) << more[0];
}
