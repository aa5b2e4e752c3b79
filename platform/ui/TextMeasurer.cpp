#include "platform/ui/TextMeasurer.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

// Characters, not bytes: the fake counts UTF-8 sequences.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

struct Fit {
    double width;
    int lines;
};

Fit fit(std::size_t characters, double characterWidth, std::optional<double> maxWidth) {
    const double natural = static_cast<double>(characters) * characterWidth;
    if (!maxWidth || natural <= *maxWidth || characters == 0) return {natural, 1};
    const auto perLine = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(*maxWidth / characterWidth)));
    const auto lines = static_cast<int>((characters + perLine - 1) / perLine);
    return {static_cast<double>(std::min(perLine, characters)) * characterWidth, lines};
}

} // namespace

TextLayoutResult FakeTextMeasurer::layout(const TextLayoutRequest& request) const {
    const std::size_t characters = characterCount(request.text);
    const auto attempt = [&](double scale) {
        const double characterWidth = request.font.size * scale / 2 + request.tracking;
        return fit(characters, characterWidth, request.maxWidth);
    };
    const auto lineHeight = [&](double scale) { return request.font.leading * scale + request.lineSpacing; };

    double scale = 1;
    Fit result = attempt(scale);
    const int limit = request.lineLimit.value_or(0);
    if (limit > 0 && result.lines > limit) {
        // Shrink in small steps until it fits or the minimum scale is reached.
        for (double s = 1; s >= request.minimumScaleFactor - 1e-9; s -= 0.01) {
            scale = std::max(s, request.minimumScaleFactor);
            result = attempt(scale);
            if (result.lines <= limit) break;
        }
    }
    TextLayoutResult out;
    out.scale = scale;
    out.truncated = limit > 0 && result.lines > limit;
    out.lines = out.truncated ? limit : result.lines;
    const double width = out.truncated ? std::min(result.width, request.maxWidth.value_or(result.width)) : result.width;
    out.size = {width, out.lines * lineHeight(scale) - (out.lines > 0 ? request.lineSpacing : 0)};
    return out;
}

} // namespace platform::ui
