#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace metronome {

// A named text style: font, nominal size, line height and tracking, and for the large numerals
// the Dynamic Type scaling the size follows.
struct AppTextStyle {
    struct Scaling {
        platform::ui::FontWeight weight;
        platform::ui::TextStyle textStyle;
    };

    platform::ui::Font font;
    double size = 17;
    double lineHeight = 17;
    double tracking = 0;
    std::optional<Scaling> scaling;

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

    // The style's size scaled for a Dynamic Type category, relative to its scaling text style
    // (body when it has none).
    double scaledSize(platform::ui::DynamicTypeSize category) const;
};

// Applies a style to a text: its font (rebuilt at the scaled size where the style scales), its
// tracking, and where the line height differs from the size, line spacing and a frame of exactly
// the line height.
platform::ui::View styled(platform::ui::View text, const AppTextStyle& style, platform::ui::DynamicTypeSize category);

} // namespace metronome
