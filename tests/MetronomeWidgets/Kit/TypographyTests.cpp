// The app's text styles as Dynamic Type scales them.

#include <gtest/gtest.h>

#include "MetronomeWidgets/Kit/Typography.h"
#include "platform/ui/Layout.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace metronome;
using namespace platform::ui;
using namespace view_support;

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
    EXPECT_EQ(headline.kind, FrameKind::environment);
    // Without a scaling of its own a size follows body.
    EXPECT_EQ(AppTextStyle::spacedTitle().scaledSize(DynamicTypeSize::accessibility5), 25 * 53.0 / 17);
}
