#pragma once

#include <optional>
#include <string>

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
};

// How it came out: its size, the scale it shrank to, its lines, and whether the tail was cut.
struct TextLayoutResult {
    Size size;
    double scale = 1;
    int lines = 1;
    bool truncated = false;
    bool operator==(const TextLayoutResult&) const = default;
};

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

} // namespace platform::ui
