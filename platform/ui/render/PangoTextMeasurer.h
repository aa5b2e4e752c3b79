#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include "platform/ui/TextMeasurer.h"
#include "platform/ui/render/TextCache.h"

namespace platform::ui::render {

// Sets text with Pango: Inter for the system font, JetBrains Mono for the monospaced design,
// tabular figures through the OpenType "tnum" feature. One point is one Pango pixel at 72 dpi.
// Line heights follow the font's leading (the platform's table for text styles).
class PangoTextMeasurer final : public TextMeasurer {
public:
    PangoTextMeasurer();
    ~PangoTextMeasurer() override;

    TextLayoutResult layout(const TextLayoutRequest& request) const override;
    // Keeps what was set since the last time in the cache on disk (see TextCache.h), for the
    // processes after this one: called once a picture is drawn.
    void keep() const;

    // The layout of a request at a scale, limited to its width (absent: unlimited) and, when
    // ellipsizing, to its line limit. Measuring and drawing both make it here, so a text is drawn
    // exactly as it was measured. The caller owns it.
    PangoLayout* makeLayout(const TextLayoutRequest& request, double scale, bool ellipsize) const;
    // One line of a measured text as it is drawn: `line` (one of the result's `lineTexts`) set in
    // the request's font and attributes at a scale, on one line. The caller owns it.
    PangoLayout* makeLineLayout(const TextLayoutRequest& request, const std::string& line, double scale) const;
    TextLayoutResult measure(const TextLayoutRequest& request) const;
    // The longest prefix of a text with at most `characters` characters that ends between two
    // graphemes (a letter keeps its marks, an emoji its joined parts), in bytes.
    std::size_t graphemePrefix(const std::string& text, std::size_t characters) const;
    std::mutex& mutex() const { return mutex_; }

    // Drawing a text from its glyphs (see TextCache::DrawnLine); called with the mutex held.
    // The lines of a request's result as drawn at `scale`, when they are known; else null.
    const std::vector<TextCache::DrawnLine>* drawnLines(const TextLayoutRequest& request, double scale) const;
    // Keeps them with the result, to be written with the text's entry.
    void keepDrawnLines(const TextLayoutRequest& request, double scale, std::vector<TextCache::DrawnLine> lines) const;
    // A line layout of the request at `scale` (see makeLineLayout) as drawn lines keep it; none
    // when drawing it takes Pango (more runs, another font than the family's own, a glyph missing).
    [[nodiscard]] std::optional<TextCache::DrawnLine> drawnLine(PangoLayout* layout, const TextLayoutRequest& request,
                                                                double scale) const;
    // The font a text of the widget's own family is set in at `scale`: the first its description
    // finds. The measurer owns it.
    PangoFont* ownFont(const TextLayoutRequest& request, double scale) const;

private:
    // The description a request's font is set in at `scale`. The caller owns it.
    static PangoFontDescription* fontDescription(const TextLayoutRequest& request, double scale);
    struct Text;
    // The kept setting of the request (and the text it is of, into `of` when given); null when
    // there is none.
    TextCache::Setting* settingLocked(const TextLayoutRequest& request, Text** of) const;
    void changedLocked(Text& text) const;

    // `line` ending in "…", shortened until it fits the request's width.
    std::string withEllipsis(const TextLayoutRequest& request, std::string line, double scale) const;

    // Widgets set the same texts again and again: results are kept, keyed by everything that
    // decides them.
    using Key = std::tuple<std::string, double, double, int, int, bool, double, double, int, double, double>;
    static Key keyOf(const TextLayoutRequest& request);
    mutable std::map<Key, TextLayoutResult> results_;
    // Each text in its font asked for, with the settings read for it from the cache and those
    // made since; `changed_` are those with settings not kept yet.
    struct Text {
        TextLayoutRequest request;
        std::vector<TextCache::Setting> settings;
    };
    using TextKey = std::tuple<std::string, double, double, int, int, bool, double, double>;
    static TextKey textKeyOf(const TextLayoutRequest& request);
    mutable std::map<TextKey, Text> texts_;
    mutable std::vector<Text*> changed_;
    TextCache cache_;
    mutable std::map<std::tuple<int, int, double>, PangoFont*> ownFonts_;

    // The context a text is set in: the widgets' two families alone when the text's family has
    // every character of it, else (made on first need) the one with the fallback fonts, or the one
    // that also has the further scripts' fonts. A text is set the same in each that has its
    // fonts: only what the fallbacks would add differs. Called with the mutex held.
    PangoContext* contextFor(const std::string& text, FontDesign design) const;
    bool ownFontsCover(const std::string& text, FontDesign design) const;

    PangoFontMap* fontMap_;
    PangoContext* context_;
    FcCharSet* sansCover_ = nullptr;
    FcCharSet* monoCover_ = nullptr;
    mutable PangoFontMap* fallbacksFontMap_ = nullptr;
    mutable PangoContext* fallbacksContext_ = nullptr;
    mutable PangoFontMap* moreScriptsFontMap_ = nullptr;
    mutable PangoContext* moreScriptsContext_ = nullptr;
    mutable std::mutex mutex_;
};

} // namespace platform::ui::render
