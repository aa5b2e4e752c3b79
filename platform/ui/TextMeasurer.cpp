/*
 * Sets text by arithmetic alone: the character count and one uniform character width decide the
 * line breaks. FakeTextMeasurer::layout first cuts the text to the character maximum, then tries
 * full scale, shrinks while the line limit is exceeded, and last cuts the tail; fit answers each
 * try. Characters are counted as UTF-8 code points, and the byte offsets from characterStarts turn
 * those counts back into substrings.
 */
#include "platform/ui/TextMeasurer.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character.
bool startsCharacter(unsigned char c) {
    return (c & 0xC0) != 0x80;
}

// Byte offsets of the characters of a UTF-8 text, and its end.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (startsCharacter(static_cast<unsigned char>(text[i]))) starts.push_back(i);
    }
    // The end entry lets layout slice up to starts[last] even when last equals the character
    // count.
    starts.push_back(text.size());
    return starts;
}

struct Fit {
    double width;
    int lines;
    std::size_t perLine;
};

// Ten characters 8.5 wide in a width of 40: 85 is too wide, floor(40 / 8.5) = 4 fit per line, so 3
// lines and a width of 34.
Fit fit(std::size_t characters, double characterWidth, std::optional<double> maxWidth) {
    const double natural = static_cast<double>(characters) * characterWidth;
    if (!maxWidth || natural <= *maxWidth || characters == 0) return {natural, 1, std::max<std::size_t>(characters, 1)};
    const double fitting = characterWidth > 0 ? std::floor(std::max(0.0, *maxWidth) / characterWidth) : 1;
    // At least one character per line, even in zero width, keeps the division below defined.
    const auto perLine = static_cast<std::size_t>(std::clamp(fitting, 1.0, static_cast<double>(characters)));
    const auto lines = static_cast<int>(std::min<std::size_t>((characters + perLine - 1) / perLine, 1'000'000));
    return {static_cast<double>(perLine) * characterWidth, lines, perLine};
}

} // namespace

std::size_t prefixOfCharacters(const std::string& text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!startsCharacter(static_cast<unsigned char>(text[i]))) continue;
        if (seen == characters) return i;
        ++seen;
    }
    return text.size();
}

TextLayoutResult FakeTextMeasurer::layout(const TextLayoutRequest& request) const {
    const std::size_t length = prefixOfCharacters(request.text, maximumTextCharacters);
    const std::string text = request.text.substr(0, length);
    const std::vector<std::size_t> starts = characterStarts(text);
    const std::size_t characters = starts.size() - 1;
    const auto attempt = [&](double scale) {
        const double characterWidth = request.font.size * scale / 2 + request.tracking;
        return fit(characters, characterWidth, request.maxWidth);
    };
    const auto lineHeight = [&](double scale) { return request.font.leading * scale + request.lineSpacing; };

    double scale = 1;
    Fit result = attempt(scale);
    // An absent, zero or negative limit means unlimited.
    const int limit = request.lineLimit.value_or(0);
    if (limit > 0 && result.lines > limit) {
        // Shrink in small steps until it fits or the minimum scale is reached.
        for (double s = 1; s >= request.minimumScaleFactor - 1e-9; s -= 0.01) {
            // Repeated subtraction drifts, so the loop bound has slack and the scale is pinned to
            // the minimum.
            scale = std::max(s, request.minimumScaleFactor);
            result = attempt(scale);
            if (result.lines <= limit) break;
        }
    }
    TextLayoutResult out;
    out.scale = scale;
    out.length = length;
    out.truncated = limit > 0 && result.lines > limit;
    out.lines = out.truncated ? limit : result.lines;
    const double width = out.truncated ? std::min(result.width, request.maxWidth.value_or(result.width)) : result.width;
    // Spacing lies between lines only: at scale 1, three lines of leading 22 and spacing 2 give 3
    // * 24 - 2 = 70.
    out.size = {width, out.lines * lineHeight(scale) - (out.lines > 0 ? request.lineSpacing : 0)};
    out.inkBottom = out.size.height;
    // Empty text still yields one line, an empty string.
    for (int line = 0; line < out.lines; ++line) {
        const std::size_t first = std::min(static_cast<std::size_t>(line) * result.perLine, characters);
        std::size_t last = std::min(first + result.perLine, characters);
        const bool cut = out.truncated && line == out.lines - 1;
        // The last kept line gives its last character to the ellipsis.
        if (cut && last > first) last -= 1;
        // Breaking anywhere but after a space breaks a word.
        if (line > 0 && first > 0 && text[starts[first - 1]] != ' ') out.wordBroken = true;
        std::string shown = text.substr(starts[first], starts[last] - starts[first]);
        if (cut) shown += "\u2026";
        out.lineTexts.push_back(std::move(shown));
    }
    return out;
}

} // namespace platform::ui
