#pragma once

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include <pango/pango.h>

#include "platform/ui/TextMeasurer.h"

namespace platform::ui::render {

// Sets text with Pango: Inter for the system font, JetBrains Mono for the monospaced design,
// tabular figures through the OpenType "tnum" feature. One point is one Pango pixel at 72 dpi.
// Line heights follow the font's leading (the platform's table for text styles).
class PangoTextMeasurer final : public TextMeasurer {
public:
    PangoTextMeasurer();
    ~PangoTextMeasurer() override;

    TextLayoutResult layout(const TextLayoutRequest& request) const override;

    // A layout for drawing, at a scale, limited to a width (absent: unlimited) and line limit.
    // The caller owns it.
    PangoLayout* makeLayout(const TextLayoutRequest& request, double scale, bool ellipsize) const;
    TextLayoutResult measure(const TextLayoutRequest& request) const;
    std::mutex& mutex() const { return mutex_; }

private:
    // Widgets set the same texts again and again: results are kept, keyed by everything that
    // decides them.
    using Key = std::tuple<std::string, double, double, int, int, bool, double, double, int, double, double>;
    mutable std::map<Key, TextLayoutResult> results_;

    PangoFontMap* fontMap_;
    PangoContext* context_;
    mutable std::mutex mutex_;
};

} // namespace platform::ui::render
