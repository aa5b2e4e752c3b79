#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Environment.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Style.h"

namespace platform::ui {

// One text to set: its string and attributes, and the width it may take (absent: unlimited).
struct TextLayoutRequest {
    std::string text;
    ResolvedFont font;
    double tracking = 0;
    double lineSpacing = 0;
    std::optional<int> lineLimit;
    double minimumScaleFactor = 1;
    std::optional<double> maxWidth;
    bool operator==(const TextLayoutRequest&) const = default;
};

// How it came out: its size, the scale it shrank to, its lines as drawn, and whether the tail was
// cut. Drawing sets the same request at the same scale, so the picture breaks exactly these lines.
struct TextLayoutResult {
    Size size;
    double scale = 1;
    int lines = 1;
    bool truncated = false;
    // How many bytes of the text were set: a text longer than any widget can show is cut (at a
    // character boundary) before it is shaped, so that no stored string costs more than a short one.
    std::size_t length = 0;
    // Each line as drawn; a line that lost its tail ends in "…".
    std::vector<std::string> lineTexts;
    // What the glyphs cover, from the top of the text's frame: lines are centred in boxes of the
    // font's leading, so ink may lie above or below the frame.
    double inkTop = 0;
    double inkBottom = 0;
    // A line had to break inside a word (a word wider than the line).
    bool wordBroken = false;
    // Characters no font has, drawn as missing-glyph boxes (and private-use characters, which no
    // font draws as what they mean).
    int missingGlyphs = 0;
    bool operator==(const TextLayoutResult&) const = default;
};

// The most characters any text is set with. A line in the widest widget holds about 60.
inline constexpr std::size_t maximumTextCharacters = 400;

// Sets text. The product measures with Pango; tests use the fake below, which is exact.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual TextLayoutResult layout(const TextLayoutRequest& request) const = 0;
};

// Every character is half the font size wide (plus tracking); a line is the font's leading
// (plus line spacing) high; lines break between any two characters. A text over its line
// limit first shrinks, down to the minimum scale factor, then loses its tail.
class FakeTextMeasurer final : public TextMeasurer {
public:
    TextLayoutResult layout(const TextLayoutRequest& request) const override;
};

// The longest prefix of `text` with at most `characters` UTF-8 characters, ending on a character
// boundary (in bytes).
std::size_t prefixOfCharacters(const std::string& text, std::size_t characters);

} // namespace platform::ui
