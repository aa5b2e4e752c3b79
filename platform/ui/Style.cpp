/*
 * Turns a font as views describe it into concrete numbers for one Dynamic Type category. For a
 * text style, resolve takes size and leading straight from a constant table through
 * textStyleMetrics; for a fixed size it uses the same table only as a ratio, when the font scales
 * with a style. The table is indexed by enum values, so its rows and columns must keep the order
 * of DynamicTypeSize and TextStyle.
 */
#include "platform/ui/Style.h"

#include <cmath>

namespace platform::ui {
namespace {

// Size/leading per text style (columns) and category (rows), as the platform publishes them.
constexpr std::array<std::array<std::array<double, 2>, 11>, 12> metricsTable{{
    {{{31, 38}, {25, 31}, {19, 24}, {17, 22}, {14, 19}, {14, 19}, {13, 18}, {12, 16}, {12, 16}, {11, 13}, {11, 13}}},
    {{{32, 39}, {26, 32}, {20, 25}, {18, 23}, {15, 20}, {15, 20}, {14, 19}, {13, 18}, {12, 16}, {11, 13}, {11, 13}}},
    {{{33, 40}, {27, 33}, {21, 26}, {19, 24}, {16, 21}, {16, 21}, {15, 20}, {14, 19}, {12, 16}, {11, 13}, {11, 13}}},
    {{{34, 41}, {28, 34}, {22, 28}, {20, 25}, {17, 22}, {17, 22}, {16, 21}, {15, 20}, {13, 18}, {12, 16}, {11, 13}}},
    {{{36, 43}, {30, 37}, {24, 30}, {22, 28}, {19, 24}, {19, 24}, {18, 23}, {17, 22}, {15, 20}, {14, 19}, {13, 18}}},
    {{{38, 46}, {32, 39}, {26, 32}, {24, 30}, {21, 26}, {21, 26}, {20, 25}, {19, 24}, {17, 22}, {16, 21}, {15, 20}}},
    {{{40, 48}, {34, 41}, {28, 34}, {26, 32}, {23, 29}, {23, 29}, {22, 28}, {21, 28}, {19, 24}, {18, 23}, {17, 22}}},
    {{{44, 52}, {38, 46}, {34, 41}, {31, 38}, {28, 34}, {28, 34}, {26, 32}, {25, 31}, {23, 29}, {22, 28}, {20, 25}}},
    {{{48, 57}, {43, 51}, {39, 47}, {37, 44}, {33, 40}, {33, 40}, {32, 39}, {30, 37}, {27, 33}, {26, 32}, {24, 30}}},
    {{{52, 61}, {48, 57}, {44, 52}, {43, 51}, {40, 48}, {40, 48}, {38, 46}, {36, 43}, {33, 40}, {32, 39}, {29, 35}}},
    {{{56, 66}, {53, 62}, {50, 59}, {49, 58}, {47, 56}, {47, 56}, {44, 52}, {42, 50}, {38, 46}, {37, 44}, {34, 41}}},
    {{{60, 70}, {58, 68}, {56, 66}, {55, 65}, {53, 62}, {53, 62}, {51, 60}, {49, 58}, {44, 52}, {43, 51}, {40, 48}}},
}};

} // namespace

// The casts are unchecked, so both arguments must be declared enumerators; body at large is row 3,
// column 5: size 17, leading 22.
TextStyleMetrics textStyleMetrics(TextStyle style, DynamicTypeSize category) {
    const auto& entry = metricsTable[static_cast<std::size_t>(category)][static_cast<std::size_t>(style)];
    return {entry[0], entry[1]};
}

ResolvedFont resolve(const Font& font, DynamicTypeSize category) {
    ResolvedFont resolved;
    resolved.design = font.design;
    resolved.monospacedDigits = font.monospacedDigits;
    if (font.textStyle) {
        // font.size is not read here (Font::style leaves it 0), nor is scalesWith.
        const auto metrics = textStyleMetrics(*font.textStyle, category);
        resolved.size = metrics.size;
        resolved.leading = metrics.leading;
        // A weight given on the font wins, so a headline set to regular stays regular.
        resolved.weight =
            font.weight.value_or(*font.textStyle == TextStyle::headline ? FontWeight::semibold : FontWeight::regular);
    } else {
        resolved.size = font.size;
        if (font.scalesWith) {
            const double factor = textStyleMetrics(*font.scalesWith, category).size /
                                  textStyleMetrics(*font.scalesWith, DynamicTypeSize::large).size;
            // The factor is 1 at large. A 34-point font scaled like body at accessibility1 gets 34
            // * 28 / 17 = 56 points, then a leading of round(67.2) = 67.
            resolved.size = font.size * factor;
        }
        // A system font of a fixed size has the leading the platform gives it: about 1.2 em.
        resolved.leading = std::round(resolved.size * 1.2);
        resolved.weight = font.weight.value_or(FontWeight::regular);
    }
    return resolved;
}

} // namespace platform::ui
