#pragma once

// How texts were set, kept on disk from one process to the next: a cold picture reads the sizes,
// scales and lines Pango found for its texts last time instead of setting them again (which loads
// each font at every size a layout tries, the smallest a number may shrink to among them). An
// entry is one text in one font (its text, font, tracking and line spacing) with every width, line
// limit and smallest scale it was set at, and the renderer that set them: this module and the
// libraries that shape, by their files, Pango's language, and the folders of the widget's fonts.
// Once a text is drawn, its entry also holds its lines' glyphs as Pango set them, which a picture
// draws with Cairo without setting the lines again (nor loading what Pango shapes with). A
// missing, damaged or foreign entry is set afresh and written again. What is read back is what
// was set, so every picture is the same with the cache as without it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TextMeasurer.h"

namespace platform::ui::render {

class TextCache {
public:
    // The cache's folder: $XDG_CACHE_HOME/metronome-widgets/texts, else
    // ~/.cache/metronome-widgets/texts; none when $METRONOME_TEXT_CACHE is "off" or neither
    // $XDG_CACHE_HOME nor $HOME is set.
    [[nodiscard]] static std::optional<std::filesystem::path> defaultFolder();

    // `renderer` names everything but the request that decides a setting.
    TextCache(std::optional<std::filesystem::path> folder, std::string renderer);

    // A line of a result as Pango set it to draw it, on its own at the result's scale (one run
    // in one font, no glyph missing): its logical extents, the run's offsets and its glyphs, in
    // Pango units. Drawing these glyphs puts the same pixels where setting the line again would.
    struct DrawnLine {
        struct Glyph {
            std::uint32_t glyph = 0;
            std::int32_t width = 0, xOffset = 0, yOffset = 0;
            bool operator==(const Glyph&) const = default;
        };
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        std::int32_t startXOffset = 0, yOffset = 0;
        std::vector<Glyph> glyphs;
        bool operator==(const DrawnLine&) const = default;
    };

    // One setting of a text: the request's width, line limit and smallest scale, its result and,
    // once it was drawn, its lines as drawn at a scale (empty before, or when they take Pango to
    // draw). A text is drawn at its result's scale, or a character of it at the whole text's.
    struct Setting {
        std::optional<int> lineLimit;
        double minimumScaleFactor = 1;
        std::optional<double> maxWidth;
        TextLayoutResult result;
        std::vector<DrawnLine> drawn;
        double drawnScale = 1;
        bool operator==(const Setting&) const = default;
    };

    // The settings kept for the request's text in its font (its width, line limit and smallest
    // scale aside); none when no entry matches it in every part.
    std::vector<Setting> read(const TextLayoutRequest& text) const;
    // Keeps `settings` as the entry of the request's text in its font, replacing what was kept.
    void write(const TextLayoutRequest& text, const std::vector<Setting>& settings) const;

    // Entries kept at most: a picture's few texts each make one, and the gallery's hundreds of
    // pictures in each language far fewer than this; the cache must not grow without end.
    static constexpr std::size_t mostEntries = 2048;
    // Settings an entry holds at most (a text is set at a few widths in one picture).
    static constexpr std::size_t mostSettings = 256;

private:
    std::filesystem::path fileFor(const TextLayoutRequest& text) const;

    std::optional<std::filesystem::path> folder_;
    std::string renderer_;
};

} // namespace platform::ui::render
