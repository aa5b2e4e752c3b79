#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace metronome {

// A named text style: font, nominal size, line height and tracking. Its font follows Dynamic Type
// by itself (a text style, or for the large numerals a size scaled like one) when laid out.
struct AppTextStyle {
    platform::ui::Font font;
    double size = 17;
    double lineHeight = 17;
    double tracking = 0;

    static const AppTextStyle& numeralHero();
    static const AppTextStyle& numeralLarge();
    static const AppTextStyle& numeral();
    static const AppTextStyle& spacedTitle();
    static const AppTextStyle& title2();
    static const AppTextStyle& headline();
    static const AppTextStyle& body();
    static const AppTextStyle& subheadline();
    static const AppTextStyle& subheadlineSemibold();
    static const AppTextStyle& caption();
    static const AppTextStyle& captionSemibold();

    // The style's size scaled for a Dynamic Type category, relative to the text style its font
    // scales with (body when it has none).
    double scaledSize(platform::ui::DynamicTypeSize category) const;
};

// Applies a style to a text: its font, its tracking, and where the line height differs from the
// size, line spacing and a frame of exactly the line height.
platform::ui::View styled(const platform::ui::View& text, const AppTextStyle& style);

} // namespace metronome
