// The chrome every widget shares: the mark in its corner, the accent dots of a preset.

#include <gtest/gtest.h>

#include "MetronomeWidgets/Kit/MetronomeWidgetChrome.h"
#include "platform/ui/Layout.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace metronome;
using namespace platform::ui;
using namespace view_support;

// For the two placements tested, the mark is defined on a reference canvas and scaled to the real
// one. controlSmall is exact at 164 x 164, so a 170 x 170 canvas multiplies by 170 / 164: size 26
// becomes 26.95 and centre x 133 becomes 137.87.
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

TEST(WidgetChrome, AccentDotsShareTheirRow) {
    // The row width is the dots plus gaps of 2 between them. Four dots of 8 give 32 + 6 = 38;
    // eight would need 64 + 14 = 78, so they narrow to 7.25 and the row is 72. Accents 0 and 1
    // stand 6 high, 2 stands 11, 3 stands 16, and so does the out-of-range -5.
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
        // The row stays 16 high whatever its dots measure, even without accents, when its width is
        // 0.
        EXPECT_EQ(node.frame.size, (Size{c.rowWidth, 16}));
        const auto dots = findAll(node, [](const FrameNode& n) { return n.kind == FrameKind::zStack; });
        ASSERT_EQ(dots.size(), c.heights.size());
        for (std::size_t i = 0; i < dots.size(); ++i) {
            EXPECT_TRUE(near(dots[i]->frame.size.width, c.dotWidth)) << dots[i]->frame.size.width;
            EXPECT_EQ(dots[i]->frame.size.height, c.heights[i]);
        }
    }
}
