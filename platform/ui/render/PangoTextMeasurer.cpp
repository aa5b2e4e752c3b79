#include "platform/ui/render/PangoTextMeasurer.h"

#include <algorithm>
#include <cmath>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace platform::ui::render {
namespace {

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::ultraLight: return PANGO_WEIGHT_ULTRALIGHT;
    case FontWeight::thin: return PANGO_WEIGHT_THIN;
    case FontWeight::light: return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    case FontWeight::heavy: return PANGO_WEIGHT_ULTRABOLD;
    case FontWeight::black: return PANGO_WEIGHT_HEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

int pangoUnits(double points) {
    return static_cast<int>(std::lround(std::clamp(points, -1e6, 1e6) * PANGO_SCALE));
}

bool hasFamily(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Only the widget's two families, read from their own folders through the system's font caches:
// pictures that do not depend on what else is installed, and far less to load than every font
// of the system. Null when either family is missing there; the system's configuration is used then.
FcConfig* widgetFontConfig() {
    static constexpr const char* xml = "<?xml version=\"1.0\"?><fontconfig>"
                                       "<dir>" WIDGET_FONT_DIR_SANS "</dir>"
                                       "<dir>" WIDGET_FONT_DIR_MONO "</dir>"
                                       "<cachedir>/var/cache/fontconfig</cachedir>"
                                       "<cachedir prefix=\"xdg\">fontconfig</cachedir>"
                                       "</fontconfig>";
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return nullptr;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml), FcFalse) &&
        FcConfigBuildFonts(config) && hasFamily(config, "Inter") && hasFamily(config, "JetBrains Mono")) {
        return config;
    }
    FcConfigDestroy(config);
    return nullptr;
}

} // namespace

PangoTextMeasurer::PangoTextMeasurer() : fontMap_(pango_cairo_font_map_new()), context_(nullptr) {
    if (FcConfig* config = widgetFontConfig()) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
        FcConfigDestroy(config); // the font map holds its own reference
    }
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72);
    context_ = pango_font_map_create_context(fontMap_);
}

PangoTextMeasurer::~PangoTextMeasurer() {
    g_object_unref(context_);
    g_object_unref(fontMap_);
}

PangoLayout* PangoTextMeasurer::makeLayout(const TextLayoutRequest& request, double scale, bool ellipsize) const {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_text(layout, request.text.c_str(), static_cast<int>(request.text.size()));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description,
                                      request.font.design == FontDesign::monospaced ? "JetBrains Mono" : "Inter");
    pango_font_description_set_weight(description, pangoWeight(request.font.weight));
    pango_font_description_set_absolute_size(description, request.font.size * scale * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    PangoAttrList* attributes = pango_attr_list_new();
    if (request.tracking != 0)
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(pangoUnits(request.tracking)));
    if (request.font.monospacedDigits) pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum 1"));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);

    if (request.maxWidth) {
        pango_layout_set_width(layout, pangoUnits(*request.maxWidth));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (ellipsize && request.lineLimit && *request.lineLimit > 0) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout, -*request.lineLimit);
    }
    return layout;
}

TextLayoutResult PangoTextMeasurer::layout(const TextLayoutRequest& request) const {
    std::lock_guard lock(mutex_);
    const Key key{request.text,
                  request.font.size,
                  request.font.leading,
                  static_cast<int>(request.font.weight),
                  static_cast<int>(request.font.design),
                  request.font.monospacedDigits,
                  request.tracking,
                  request.lineSpacing,
                  request.lineLimit.value_or(0),
                  request.minimumScaleFactor,
                  request.maxWidth.value_or(-1)};
    if (const auto it = results_.find(key); it != results_.end()) return it->second;
    if (results_.size() > 4096) results_.clear();
    const TextLayoutResult result = measure(request);
    results_.emplace(key, result);
    return result;
}

TextLayoutResult PangoTextMeasurer::measure(const TextLayoutRequest& request) const {
    const int limit = request.lineLimit.value_or(0);
    const auto measure = [&](double scale, bool ellipsize) {
        PangoLayout* layout = makeLayout(request, scale, ellipsize);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const int lines = std::max(1, pango_layout_get_line_count(layout));
        const bool ellipsized = pango_layout_is_ellipsized(layout);
        g_object_unref(layout);
        return std::tuple{static_cast<double>(logical.width) / PANGO_SCALE, lines, ellipsized};
    };

    double scale = 1;
    auto [width, lines, ellipsized] = measure(scale, false);
    bool truncated = false;
    if (limit > 0 && lines > limit) {
        // Shrink, down to the minimum scale factor, before cutting the tail.
        for (double s = 0.98; s >= request.minimumScaleFactor - 1e-9 && lines > limit; s -= 0.02) {
            scale = std::max(s, request.minimumScaleFactor);
            std::tie(width, lines, ellipsized) = measure(scale, false);
        }
        if (lines > limit) {
            std::tie(width, lines, ellipsized) = measure(scale, true);
            truncated = true;
            lines = std::min(lines, limit);
        }
    }
    if (request.text.empty()) width = 0;
    TextLayoutResult result;
    result.scale = scale;
    result.lines = lines;
    result.truncated = truncated || ellipsized;
    const double lineHeight = request.font.leading * scale;
    result.size = {std::ceil(width * 100) / 100, lines * lineHeight + (lines - 1) * request.lineSpacing};
    return result;
}

} // namespace platform::ui::render
