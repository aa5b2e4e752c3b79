#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/EnumTable.h"

namespace platform::ui {

// A colour in sRGB with alpha, components 0...1.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const RGBA&) const = default;
};

// A colour as views name it: a literal, or a named colour of the asset catalogue (resolved for
// the appearance when drawn), with an opacity applied on top.
struct Color {
    std::variant<RGBA, std::string> value;
    double opacity = 1;

    static Color rgba(double r, double g, double b, double a = 1) { return {RGBA{r, g, b, a}, 1}; }
    static Color named(std::string name) { return {std::move(name), 1}; }
    static Color clear() { return rgba(0, 0, 0, 0); }
    static Color white() { return rgba(1, 1, 1); }
    static Color black() { return rgba(0, 0, 0); }
    Color withOpacity(double o) const { return {value, opacity * o}; }
    // Known to draw nothing: no opacity, or a literal colour without alpha (a named colour is only
    // known when resolved).
    bool isClear() const {
        const auto* rgba = std::get_if<RGBA>(&value);
        return opacity <= 0 || (rgba != nullptr && rgba->alpha <= 0);
    }
    bool operator==(const Color&) const = default;
};

// What text and symbols are drawn in: a colour, or the environment's primary or secondary.
struct ForegroundStyle {
    enum class Kind { color, primary, secondary };
    Kind kind = Kind::primary;
    Color color;

    static ForegroundStyle of(Color c) { return {Kind::color, std::move(c)}; }
    static ForegroundStyle primary() { return {Kind::primary, {}}; }
    static ForegroundStyle secondary() { return {Kind::secondary, {}}; }
    bool operator==(const ForegroundStyle&) const = default;
};

// The platform's text styles.
enum class TextStyle {
    largeTitle,
    title1,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption1,
    caption2
};

// The Dynamic Type categories, smallest first.
enum class DynamicTypeSize {
    xSmall,
    small,
    medium,
    large,
    xLarge,
    xxLarge,
    xxxLarge,
    accessibility1,
    accessibility2,
    accessibility3,
    accessibility4,
    accessibility5
};

inline constexpr foundation::EnumTable dynamicTypeSizeNames{std::array{
    std::pair{DynamicTypeSize::xSmall, std::string_view("xSmall")},
    std::pair{DynamicTypeSize::small, std::string_view("small")},
    std::pair{DynamicTypeSize::medium, std::string_view("medium")},
    std::pair{DynamicTypeSize::large, std::string_view("large")},
    std::pair{DynamicTypeSize::xLarge, std::string_view("xLarge")},
    std::pair{DynamicTypeSize::xxLarge, std::string_view("xxLarge")},
    std::pair{DynamicTypeSize::xxxLarge, std::string_view("xxxLarge")},
    std::pair{DynamicTypeSize::accessibility1, std::string_view("accessibility1")},
    std::pair{DynamicTypeSize::accessibility2, std::string_view("accessibility2")},
    std::pair{DynamicTypeSize::accessibility3, std::string_view("accessibility3")},
    std::pair{DynamicTypeSize::accessibility4, std::string_view("accessibility4")},
    std::pair{DynamicTypeSize::accessibility5, std::string_view("accessibility5")},
}};

// A text style's point size and leading at a Dynamic Type category (the platform's table).
struct TextStyleMetrics {
    double size;
    double leading;
};
TextStyleMetrics textStyleMetrics(TextStyle style, DynamicTypeSize category);

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, monospaced, rounded, serif };

// A system font: a fixed size, or a text style that follows Dynamic Type.
struct Font {
    std::optional<TextStyle> textStyle;
    double size = 17;
    std::optional<FontWeight> weight; // absent: the style's own (semibold for headline, else regular)
    FontDesign design = FontDesign::standard;
    bool monospacedDigits = false;
    // A fixed size that follows Dynamic Type as this text style does: `size` is its size at the
    // Large category. Absent: the size stays.
    std::optional<TextStyle> scalesWith;

    static Font system(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard) {
        return {std::nullopt, size, weight, design, false, std::nullopt};
    }
    static Font style(TextStyle style, std::optional<FontWeight> weight = std::nullopt) {
        return {style, 0, weight, FontDesign::standard, false, std::nullopt};
    }
    Font withMonospacedDigits() const {
        Font f = *this;
        f.monospacedDigits = true;
        return f;
    }
    Font scaledLike(TextStyle style) const {
        Font f = *this;
        f.scalesWith = style;
        return f;
    }
    bool operator==(const Font&) const = default;
};

// A font made concrete for one Dynamic Type category: the one place where text styles and scaled
// sizes meet the category, when a text is laid out.
struct ResolvedFont {
    double size = 17;
    double leading = 22;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool monospacedDigits = false;
    bool operator==(const ResolvedFont&) const = default;
};
ResolvedFont resolve(const Font& font, DynamicTypeSize category);

// The shapes views draw and clip and hit-test with.
struct Shape {
    enum class Kind { rectangle, roundedRectangle, capsule, circle };
    Kind kind = Kind::rectangle;
    double cornerRadius = 0;
    // Continuous ("squircle") corners rather than circular arcs.
    bool continuous = true;

    static Shape rectangle() { return {Kind::rectangle, 0, false}; }
    static Shape roundedRectangle(double radius, bool continuous = true) {
        return {Kind::roundedRectangle, radius, continuous};
    }
    static Shape capsule(bool continuous = true) { return {Kind::capsule, 0, continuous}; }
    static Shape circle() { return {Kind::circle, 0, false}; }
    bool operator==(const Shape&) const = default;
};

} // namespace platform::ui
