/*
 * Defines the extension's named text styles and applies them to views. Each accessor hands out one
 * shared constant, and styled reads its font, tracking and line height. scaledSize is separate
 * arithmetic for callers that need a style's size as a number; styled does not use it.
 */
#include "MetronomeWidgets/Kit/Typography.h"

#include <algorithm>

namespace metronome {

using platform::ui::Font;
using platform::ui::FontWeight;
using platform::ui::TextStyle;

namespace {

AppTextStyle make(Font font, double size, double lineHeight, double tracking) {
    return {font, size, lineHeight, tracking};
}

} // namespace

const AppTextStyle& AppTextStyle::numeralHero() {
    // The font is given field by field, so these values depend on the order in which Font declares
    // its members.
    static const AppTextStyle s = make(Font{std::nullopt, 56, std::nullopt, {}, true, std::nullopt}, 56, 56, 0.4);
    return s;
}
const AppTextStyle& AppTextStyle::numeralLarge() {
    // Monospaced digits share one width, so a changing number does not shift sideways.
    static const AppTextStyle s =
        make(Font::system(44).withMonospacedDigits().scaledLike(TextStyle::largeTitle), 44, 44, 0);
    return s;
}
const AppTextStyle& AppTextStyle::numeral() {
    static const AppTextStyle s =
        make(Font::system(34).withMonospacedDigits().scaledLike(TextStyle::largeTitle), 34, 36, 0);
    return s;
}
const AppTextStyle& AppTextStyle::spacedTitle() {
    static const AppTextStyle s = make(Font::system(25), 25, 25, 1.25);
    return s;
}
const AppTextStyle& AppTextStyle::title2() {
    static const AppTextStyle s = make(Font::style(TextStyle::title2), 22, 22, 0);
    return s;
}
const AppTextStyle& AppTextStyle::headline() {
    static const AppTextStyle s = make(Font::style(TextStyle::headline), 17, 17, 0);
    return s;
}
const AppTextStyle& AppTextStyle::body() {
    static const AppTextStyle s = make(Font::style(TextStyle::body), 17, 17, 0);
    return s;
}
const AppTextStyle& AppTextStyle::subheadline() {
    static const AppTextStyle s = make(Font::style(TextStyle::subheadline), 15, 15, 0);
    return s;
}
const AppTextStyle& AppTextStyle::subheadlineSemibold() {
    static const AppTextStyle s = make(Font::style(TextStyle::subheadline, FontWeight::semibold), 15, 15, 0);
    return s;
}
const AppTextStyle& AppTextStyle::caption() {
    static const AppTextStyle s = make(Font::style(TextStyle::caption1), 12, 16, 0);
    return s;
}
const AppTextStyle& AppTextStyle::captionSemibold() {
    static const AppTextStyle s = make(Font::style(TextStyle::caption1, FontWeight::semibold), 12, 12, 0);
    return s;
}

double AppTextStyle::scaledSize(platform::ui::DynamicTypeSize category) const {
    const TextStyle relativeTo = font.scalesWith.value_or(TextStyle::body);
    // The ratio compares the category with the large category, where the factor is 1 and the
    // nominal size comes back unchanged. If the reference style measured 34 at large and 51 at the
    // requested category, a nominal 44 would become 66.
    const double factor = platform::ui::textStyleMetrics(relativeTo, category).size /
                          platform::ui::textStyleMetrics(relativeTo, platform::ui::DynamicTypeSize::large).size;
    return size * factor;
}

platform::ui::View styled(const platform::ui::View& text, const AppTextStyle& style) {
    platform::ui::View result = text.font(style.font).tracking(style.tracking);
    // Equal values need neither spacing nor a frame, so the text keeps its natural height.
    // Caption, at size 12 and line height 16, goes on to get 4 points of spacing and a 16-point
    // frame; a line height below the size would get no spacing but still its frame.
    if (style.lineHeight == style.size) return result;
    // The frame keeps the unscaled line height, also at larger Dynamic Type sizes.
    return result.lineSpacing(std::max(style.lineHeight - style.size, 0.0)).frame(std::nullopt, style.lineHeight);
}

} // namespace metronome
