#include "platform/ui/render/PangoTextMeasurer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <link.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/stat.h>

#include "platform/foundation/Trace.h"
#include "platform/ui/render/CacheFolder.h"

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

// The widget's two families, read from their own folders through the system's font caches, then a
// few fallback fonts for the characters they lack (CJK, Arabic and other scripts, emoji): pictures
// that do not depend on what else is installed, and far less to load than every font of the system.
// Fallback files are listed one by one, so that other fonts installed in the same folders are not
// taken; a fallback font file is opened only when a text needs one of its characters. With
// `moreScripts`, also the Noto fonts of the living scripts those lack (Hebrew, Armenian, Georgian,
// Ethiopic, Syriac, Tibetan, Tifinagh, Mongolian, Yi, Adlam and more; musical symbols; the
// combining marks Noto Sans has): a
// configuration of its own, made only for a text in one of them, so that every other text keeps the
// smaller one. With `own`, the two families alone: a text they cover is set the same without the
// fallbacks, whose folders and sorting cost a cold picture a few milliseconds and most of a
// megabyte. The fallback fonts are optional. Null when either widget family is missing there; the
// system's configuration is used then.
// The further scripts: each Noto font (its files' names, as a fontconfig glob in the Noto folder)
// and the characters it is taken for. The living scripts Noto has beyond those of the fallbacks.
struct FurtherScript {
    const char* files;
    gunichar first, last;
};
constexpr FurtherScript furtherScripts[] = {
    {"NotoSansArmenian-*.ttf", 0x0530, 0x058F},
    {"NotoSansArmenian-*.ttf", 0xFB13, 0xFB17},
    {"NotoSansHebrew-*.ttf", 0x0590, 0x05FF},
    {"NotoSansHebrew-*.ttf", 0xFB1D, 0xFB4F},
    {"NotoSansSyriac-*.ttf", 0x0700, 0x074F},
    {"NotoSansThaana-*.ttf", 0x0780, 0x07BF},
    {"NotoSansNKo-*.ttf", 0x07C0, 0x07FF},
    {"NotoSansSamaritan-*.ttf", 0x0800, 0x083F},
    {"NotoSansMandaic-*.ttf", 0x0840, 0x085F},
    {"NotoSerifTibetan-*.ttf", 0x0F00, 0x0FFF},
    {"NotoSansGeorgian-*.ttf", 0x10A0, 0x10FF},
    {"NotoSansGeorgian-*.ttf", 0x1C90, 0x1CBF},
    {"NotoSansGeorgian-*.ttf", 0x2D00, 0x2D2F},
    {"NotoSansEthiopic-*.ttf", 0x1200, 0x139F},
    {"NotoSansEthiopic-*.ttf", 0x2D80, 0x2DDF},
    {"NotoSansEthiopic-*.ttf", 0xAB00, 0xAB2F},
    {"NotoSansCherokee-*.ttf", 0x13A0, 0x13FF},
    {"NotoSansCherokee-*.ttf", 0xAB70, 0xABBF},
    {"NotoSansCanadianAboriginal-*.ttf", 0x1400, 0x167F},
    {"NotoSansCanadianAboriginal-*.ttf", 0x18B0, 0x18FF},
    {"NotoSansTagalog-*.ttf", 0x1700, 0x171F},
    {"NotoSansMongolian-*.ttf", 0x1800, 0x18AF},
    {"NotoSansLimbu-*.ttf", 0x1900, 0x194F},
    {"NotoSansTaiLe-*.ttf", 0x1950, 0x197F},
    {"NotoSansNewTaiLue-*.ttf", 0x1980, 0x19DF},
    {"NotoSansBuginese-*.ttf", 0x1A00, 0x1A1F},
    {"NotoSansTaiTham-*.ttf", 0x1A20, 0x1AAF},
    {"NotoSansBalinese-*.ttf", 0x1B00, 0x1B7F},
    {"NotoSansSundanese-*.ttf", 0x1B80, 0x1BBF},
    {"NotoSansSundanese-*.ttf", 0x1CC0, 0x1CCF},
    {"NotoSansBatak-*.ttf", 0x1BC0, 0x1BFF},
    {"NotoSansLepcha-*.ttf", 0x1C00, 0x1C4F},
    {"NotoSansOlChiki-*.ttf", 0x1C50, 0x1C7F},
    {"NotoSansTifinagh-*.ttf", 0x2D30, 0x2D7F},
    {"NotoSansYi-*.ttf", 0xA000, 0xA4CF},
    {"NotoSansLisu-*.ttf", 0xA4D0, 0xA4FF},
    {"NotoSansVai-*.ttf", 0xA500, 0xA63F},
    {"NotoSansBamum-*.ttf", 0xA6A0, 0xA6FF},
    {"NotoSansSylotiNagri-*.ttf", 0xA800, 0xA82F},
    {"NotoSansSaurashtra-*.ttf", 0xA880, 0xA8DF},
    {"NotoSansKayahLi-*.ttf", 0xA900, 0xA92F},
    {"NotoSansRejang-*.ttf", 0xA930, 0xA95F},
    {"NotoSansJavanese-*.ttf", 0xA980, 0xA9DF},
    {"NotoSansCham-*.ttf", 0xAA00, 0xAA5F},
    {"NotoSansTaiViet-*.ttf", 0xAA80, 0xAADF},
    {"NotoSansMeeteiMayek-*.ttf", 0xAAE0, 0xAAFF},
    {"NotoSansMeeteiMayek-*.ttf", 0xABC0, 0xABFF},
    {"NotoSansOsage-*.ttf", 0x104B0, 0x104FF},
    {"NotoSansHanifiRohingya-*.ttf", 0x10D00, 0x10D3F},
    {"NotoSansSoraSompeng-*.ttf", 0x110D0, 0x110FF},
    {"NotoSansChakma-*.ttf", 0x11100, 0x1114F},
    {"NotoSansNewa-*.ttf", 0x11400, 0x1147F},
    {"NotoSansWarangCiti-*.ttf", 0x118A0, 0x118FF},
    {"NotoSansMasaramGondi-*.ttf", 0x11D00, 0x11D5F},
    {"NotoSansGunjalaGondi-*.ttf", 0x11D60, 0x11DAF},
    {"NotoSansBassaVah-*.ttf", 0x16AD0, 0x16AFF},
    {"NotoSansPahawhHmong-*.ttf", 0x16B00, 0x16B8F},
    {"NotoSansMedefaidrin-*.ttf", 0x16E40, 0x16E9F},
    {"NotoSansMiao-*.ttf", 0x16F00, 0x16F9F},
    {"NotoMusic-Regular.ttf", 0x1D100, 0x1D1FF},
    {"NotoSerifNyiakengPuachueHmong-*.ttf", 0x1E100, 0x1E14F},
    {"NotoSansWancho-*.ttf", 0x1E2C0, 0x1E2FF},
    {"NotoSansMendeKikakui-*.ttf", 0x1E800, 0x1E8DF},
    {"NotoSansAdlam-*.ttf", 0x1E900, 0x1E95F},
};

// The combining marks beyond what a font of one script brings (the extended and supplementary
// diacritics, those for symbols, the half marks, Cyrillic's): taken from Noto Sans where the
// widget's family lacks one, so that a mark is drawn on its letter, not as a box.
constexpr std::pair<gunichar, gunichar> combiningMarks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

// Whether a text holds a combining mark `cover` lacks.
bool lacksMarks(const std::string& text, const FcCharSet* cover) {
    for (const char* c = text.c_str(); *c != '\0'; c = g_utf8_next_char(c)) {
        if (static_cast<unsigned char>(*c) < 0xCC) continue; // below U+0300
        const gunichar u = g_utf8_get_char(c);
        for (const auto& [first, last] : combiningMarks) {
            if (u >= first && u <= last && (cover == nullptr || !FcCharSetHasChar(cover, u))) return true;
        }
    }
    return false;
}

// The fonts of the further scripts and of the marks, as fontconfig globs.
std::string moreScriptFonts() {
    std::string globs = "<glob>" WIDGET_FONT_DIR_NOTO "/NotoSans-Regular.ttf</glob>"
                        "<glob>" WIDGET_FONT_DIR_NOTO "/NotoSans-Bold.ttf</glob>";
    for (const auto& script : furtherScripts) {
        const std::string glob = std::string("<glob>" WIDGET_FONT_DIR_NOTO "/") + script.files + "</glob>";
        if (globs.find(glob) == std::string::npos) globs += glob;
    }
    return globs;
}

enum class Fonts { own, fallbacks, moreScripts };

// The characters every face of a family has (a bold text takes the bold face); null when it has
// none there.
FcCharSet* familyCover(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    FcCharSet* cover = nullptr;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
        FcCharSet* next = cover == nullptr ? FcCharSetCopy(charset) : FcCharSetIntersect(cover, charset);
        if (cover != nullptr) FcCharSetDestroy(cover);
        cover = next;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return cover;
}

// Whether a text holds a character of those scripts.
bool needsMoreScripts(const std::string& text) {
    for (const char* c = text.c_str(); *c != '\0'; c = g_utf8_next_char(c)) {
        if (static_cast<unsigned char>(*c) < 0xD4) continue; // below U+0500: the fallbacks' own
        const gunichar u = g_utf8_get_char(c);
        for (const auto& script : furtherScripts) {
            if (u >= script.first && u <= script.last) return true;
        }
    }
    return false;
}

FcConfig* widgetFontConfig(Fonts fonts) {
    const bool moreScripts = fonts == Fonts::moreScripts;
    const std::string xml =
        std::string("<?xml version=\"1.0\"?><fontconfig>"
                    "<dir>" WIDGET_FONT_DIR_SANS "</dir>"
                    "<dir>" WIDGET_FONT_DIR_MONO "</dir>") +
        (fonts == Fonts::own ? "" : "<dir>" WIDGET_FONT_DIR_CJK "</dir><dir>" WIDGET_FONT_DIR_NOTO "</dir>") +
        std::string("<selectfont><acceptfont>"
                    "<glob>" WIDGET_FONT_DIR_CJK "/NotoSansCJK-Regular.ttc</glob>"
                    "<glob>" WIDGET_FONT_DIR_CJK "/NotoSansCJK-Bold.ttc</glob>"
                    "<glob>" WIDGET_FONT_DIR_NOTO "/NotoSans*UI-Regular.ttf</glob>"
                    "<glob>" WIDGET_FONT_DIR_NOTO "/NotoSans*UI-Bold.ttf</glob>"
                    "<glob>" WIDGET_FONT_DIR_NOTO "/NotoColorEmoji.ttf</glob>") +
        (moreScripts ? moreScriptFonts() : std::string()) +
        "</acceptfont><rejectfont>"
        "<glob>" WIDGET_FONT_DIR_CJK "/*</glob>"
        "<glob>" WIDGET_FONT_DIR_NOTO "/*</glob>"
        "</rejectfont></selectfont>"
        // Pango asks for the family "emoji" for emoji presentation (U+2764 U+FE0F, keycaps): without
        // this alias Inter's monochrome forms would be taken for those.
        "<alias binding=\"same\"><family>emoji</family><prefer><family>Noto Color Emoji</family></prefer></alias>"
        // Noto Color Emoji is a bitmap font of one size (109 px): scale its glyphs to the size asked,
        // as the system's 10-scale-bitmap-fonts.conf does.
        "<match target=\"font\"><test name=\"outline\"><bool>false</bool></test>"
        "<edit name=\"pixelsizefixupfactor\" mode=\"assign\"><divide>"
        "<name target=\"pattern\">pixelsize</name><name target=\"font\">pixelsize</name>"
        "</divide></edit></match>"
        "<match target=\"font\"><test name=\"outline\"><bool>false</bool></test>"
        "<test name=\"pixelsizefixupfactor\" compare=\"not_eq\"><double>1</double></test>"
        "<edit name=\"matrix\" mode=\"assign\"><times><name>matrix</name><matrix>"
        "<name>pixelsizefixupfactor</name><double>0</double><double>0</double><name>pixelsizefixupfactor</name>"
        "</matrix></times></edit>"
        "<edit name=\"size\" mode=\"assign\"><divide><name>size</name><name>pixelsizefixupfactor</name></divide></edit>"
        "</match>"
        "<cachedir>/var/cache/fontconfig</cachedir>"
        "<cachedir prefix=\"xdg\">fontconfig</cachedir>"
        "</fontconfig>";
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return nullptr;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse) &&
        FcConfigBuildFonts(config) && hasFamily(config, "Inter") && hasFamily(config, "JetBrains Mono")) {
        return config;
    }
    FcConfigDestroy(config);
    return nullptr;
}

} // namespace

namespace {

// A context on `fontMap` with metrics that do not depend on the pixel grid: a text measures the
// same in points whatever the scale it is drawn at, and glyphs keep their fractional positions.
PangoContext* pointContext(PangoFontMap* fontMap) {
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    // The language it has anyway, said outright: asked for a font's metrics, Pango takes the
    // context's language as set, and without one it makes each font's fontconfig pattern a second
    // time, each matched and sorted in threads of their own, to find the same font again.
    pango_context_set_language(context, pango_language_get_default());
    return context;
}

// A font map on `config` (null: the current configuration's).
PangoFontMap* fontMapOn(FcConfig* config) {
    PangoFontMap* fontMap = pango_cairo_font_map_new();
    if (config != nullptr) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        FcConfigDestroy(config); // the font map and fontconfig hold their own references
    }
    return fontMap;
}

// What sets a text besides its request, for the cache (see TextCache.h): this module and the
// libraries that find fonts, shape and measure, each by its file; the language Pango sets in; and
// the folders of the widget's fonts and their fallbacks (a font added, removed or replaced changes
// its folder, as fontconfig's own caches know). Empty when the module's file cannot be told.
std::string rendererIdentity() {
    std::string identity = loadedFileIdentity(reinterpret_cast<const void*>(&rendererIdentity));
    if (identity.empty()) return {};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const std::size_t slash = name.rfind('/');
            const std::string_view file = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
            for (const std::string_view library :
                 {"libpango", "libharfbuzz", "libfreetype", "libfontconfig", "libcairo", "libfribidi", "libthai",
                  "libdatrie", "libglib", "libgraphite2"}) {
                if (!file.starts_with(library)) continue;
                struct stat status {};
                auto& out = *static_cast<std::string*>(data);
                out += "\n" + std::string(name);
                if (stat(std::string(name).c_str(), &status) == 0) {
                    out += " " + std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
                           std::to_string(status.st_mtim.tv_nsec);
                }
            }
            return 0;
        },
        &identity);
    identity += std::string("\nlanguage ") + pango_language_to_string(pango_language_get_default());
    for (const char* folder : {WIDGET_FONT_DIR_SANS, WIDGET_FONT_DIR_MONO, WIDGET_FONT_DIR_CJK, WIDGET_FONT_DIR_NOTO}) {
        struct stat status {};
        identity += std::string("\n") + folder;
        if (stat(folder, &status) == 0) {
            identity += " " + std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
                        std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
        }
    }
    return identity;
}

} // namespace

PangoTextMeasurer::PangoTextMeasurer()
    : cache_(TextCache::defaultFolder(), rendererIdentity()), fontMap_(nullptr), context_(nullptr) {
    FcConfig* config = widgetFontConfig(Fonts::own);
    if (config != nullptr) {
        sansCover_ = familyCover(config, "Inter");
        monoCover_ = familyCover(config, "JetBrains Mono");
        // Made current before the font map exists: a new font map otherwise loads the system's
        // whole configuration (every rule and every cache) in the background, only to be replaced.
        FcConfigSetCurrent(config);
    }
    fontMap_ = fontMapOn(config);
    context_ = pointContext(fontMap_);
    foundation::trace("font map made");
}

PangoTextMeasurer::~PangoTextMeasurer() {
    for (const auto& [key, font] : ownFonts_) {
        if (font != nullptr) g_object_unref(font);
    }
    g_object_unref(context_);
    g_object_unref(fontMap_);
    for (const auto& [fontMap, context] :
         {std::pair{fallbacksFontMap_, fallbacksContext_}, std::pair{moreScriptsFontMap_, moreScriptsContext_}}) {
        if (context != nullptr) g_object_unref(context);
        if (fontMap != nullptr) g_object_unref(fontMap);
    }
    if (sansCover_ != nullptr) FcCharSetDestroy(sansCover_);
    if (monoCover_ != nullptr) FcCharSetDestroy(monoCover_);
}

bool PangoTextMeasurer::ownFontsCover(const std::string& text, FontDesign design) const {
    const FcCharSet* cover = design == FontDesign::monospaced ? monoCover_ : sansCover_;
    if (cover == nullptr) return false;
    const char* const end = text.data() + text.size();
    for (const char* c = text.data(); c < end; c = g_utf8_next_char(c)) {
        const gunichar u = g_utf8_get_char_validated(c, end - c);
        // Control characters (a line feed) have no glyph to take from any font. Everything else
        // must be the family's own, and below the combining marks for symbols (U+20D0): letters,
        // marks, punctuation and currency, none of which Pango sets as an emoji (that takes a
        // variation selector or a character above it).
        if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2) || u >= 0x20D0) return false;
        if (u >= 0x20 && !FcCharSetHasChar(cover, u)) return false;
    }
    return true;
}

PangoContext* PangoTextMeasurer::contextFor(const std::string& text, FontDesign design) const {
    const auto made = [this](Fonts fonts, PangoFontMap*& fontMap, PangoContext*& context) {
        // Made once, for the first text that needs it; the widgets' own families stay the same.
        if (context == nullptr) {
            FcConfig* config = widgetFontConfig(fonts);
            if (config == nullptr) return context_;
            fontMap = fontMapOn(config);
            context = pointContext(fontMap);
        }
        return context;
    };
    if (needsMoreScripts(text) || lacksMarks(text, design == FontDesign::monospaced ? monoCover_ : sansCover_)) {
        return made(Fonts::moreScripts, moreScriptsFontMap_, moreScriptsContext_);
    }
    if (ownFontsCover(text, design)) return context_;
    return made(Fonts::fallbacks, fallbacksFontMap_, fallbacksContext_);
}

PangoFontDescription* PangoTextMeasurer::fontDescription(const TextLayoutRequest& request, double scale) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description,
                                      request.font.design == FontDesign::monospaced ? "JetBrains Mono" : "Inter");
    pango_font_description_set_weight(description, pangoWeight(request.font.weight));
    pango_font_description_set_absolute_size(description, request.font.size * scale * PANGO_SCALE);
    return description;
}

PangoLayout* PangoTextMeasurer::makeLayout(const TextLayoutRequest& request, double scale, bool ellipsize) const {
    PangoLayout* layout = pango_layout_new(contextFor(request.text, request.font.design));
    pango_layout_set_text(layout, request.text.c_str(), static_cast<int>(request.text.size()));
    PangoFontDescription* description = fontDescription(request, scale);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    PangoAttrList* attributes = pango_attr_list_new();
    if (request.tracking != 0)
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(pangoUnits(request.tracking)));
    if (request.font.monospacedDigits) pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum 1"));
    // A word too long for its line is broken between letters, never with a hyphen the text lacks.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);

    if (request.maxWidth) {
        // Pango leaves the last letter's spacing out of a line's width but counts it when it
        // breaks lines: without this allowance a tracked text offered its own width would wrap.
        pango_layout_set_width(layout, pangoUnits(*request.maxWidth + std::abs(request.tracking)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (ellipsize && request.lineLimit && *request.lineLimit > 0) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout, -*request.lineLimit);
    }
    return layout;
}

PangoLayout* PangoTextMeasurer::makeLineLayout(const TextLayoutRequest& request, const std::string& line,
                                               double scale) const {
    TextLayoutRequest one = request;
    one.text = line;
    one.maxWidth.reset();
    one.lineLimit.reset();
    return makeLayout(one, scale, false);
}

std::size_t PangoTextMeasurer::graphemePrefix(const std::string& text, std::size_t characters) const {
    // A little more than asked, so that the boundary at the limit is judged with what follows it.
    const std::size_t window = prefixOfCharacters(text, characters + 16);
    if (window == text.size() && prefixOfCharacters(text, characters) == text.size()) return text.size();
    const auto* start = text.c_str();
    const glong count = g_utf8_strlen(start, static_cast<gssize>(window));
    std::vector<PangoLogAttr> attributes(static_cast<std::size_t>(count) + 1);
    pango_get_log_attrs(start, static_cast<int>(window), -1, pango_language_from_string("en"), attributes.data(),
                        static_cast<int>(attributes.size()));
    std::size_t boundary = std::min<std::size_t>(characters, static_cast<std::size_t>(count));
    while (boundary > 0 && !attributes[boundary].is_cursor_position) --boundary;
    return prefixOfCharacters(text, boundary);
}

// The text's key, then what it was set within.
PangoTextMeasurer::Key PangoTextMeasurer::keyOf(const TextLayoutRequest& r) {
    return std::tuple_cat(textKeyOf(r),
                          std::tuple{r.lineLimit.value_or(0), r.minimumScaleFactor, r.maxWidth.value_or(-1)});
}

PangoTextMeasurer::TextKey PangoTextMeasurer::textKeyOf(const TextLayoutRequest& r) {
    return TextKey{r.text,
                   r.font.size,
                   r.font.leading,
                   static_cast<int>(r.font.weight),
                   static_cast<int>(r.font.design),
                   r.font.monospacedDigits,
                   r.tracking,
                   r.lineSpacing};
}

TextLayoutResult PangoTextMeasurer::layout(const TextLayoutRequest& request) const {
    std::lock_guard lock(mutex_);
    const Key key = keyOf(request);
    if (const auto it = results_.find(key); it != results_.end()) return it->second;
    if (results_.size() > 4096) {
        results_.clear();
        texts_.clear();
        changed_.clear();
    }
    auto [text, first] = texts_.try_emplace(textKeyOf(request));
    if (first) {
        // The first time this text in this font is asked for: what earlier processes set of it.
        text->second.request = request;
        text->second.settings = cache_.read(request);
        TextLayoutRequest kept = request;
        for (const auto& setting : text->second.settings) {
            kept.lineLimit = setting.lineLimit;
            kept.minimumScaleFactor = setting.minimumScaleFactor;
            kept.maxWidth = setting.maxWidth;
            results_.emplace(keyOf(kept), setting.result);
        }
        if (const auto it = results_.find(key); it != results_.end()) return it->second;
    }
    TextLayoutResult result = measure(request);
    if (text->second.settings.size() < TextCache::mostSettings) {
        text->second.settings.push_back(
            {request.lineLimit, request.minimumScaleFactor, request.maxWidth, result, {}, 1});
        changedLocked(text->second);
    }
    return results_.emplace(key, std::move(result)).first->second;
}

void PangoTextMeasurer::changedLocked(Text& text) const {
    if (std::find(changed_.begin(), changed_.end(), &text) == changed_.end()) changed_.push_back(&text);
}

TextCache::Setting* PangoTextMeasurer::settingLocked(const TextLayoutRequest& request, Text** of) const {
    const auto text = texts_.find(textKeyOf(request));
    if (text == texts_.end()) return nullptr;
    // The one of the request's width, line limit and smallest scale, as results are told apart.
    const Key key = keyOf(request);
    for (auto& setting : text->second.settings) {
        if (std::get<8>(key) == setting.lineLimit.value_or(0) && std::get<9>(key) == setting.minimumScaleFactor &&
            std::get<10>(key) == setting.maxWidth.value_or(-1)) {
            if (of != nullptr) *of = &text->second;
            return &setting;
        }
    }
    return nullptr;
}

const std::vector<TextCache::DrawnLine>* PangoTextMeasurer::drawnLines(const TextLayoutRequest& request,
                                                                       double scale) const {
    const TextCache::Setting* setting = settingLocked(request, nullptr);
    return setting != nullptr && !setting->drawn.empty() && setting->drawnScale == scale ? &setting->drawn : nullptr;
}

void PangoTextMeasurer::keepDrawnLines(const TextLayoutRequest& request, double scale,
                                       std::vector<TextCache::DrawnLine> lines) const {
    Text* text = nullptr;
    TextCache::Setting* setting = settingLocked(request, &text);
    if (setting == nullptr || lines.size() != setting->result.lineTexts.size()) return;
    setting->drawn = std::move(lines);
    setting->drawnScale = scale;
    changedLocked(*text);
}

PangoFont* PangoTextMeasurer::ownFont(const TextLayoutRequest& request, double scale) const {
    const auto key = std::make_tuple(static_cast<int>(request.font.design), static_cast<int>(request.font.weight),
                                     request.font.size * scale);
    if (const auto it = ownFonts_.find(key); it != ownFonts_.end()) return it->second;
    PangoFontDescription* description = fontDescription(request, scale);
    PangoFont* font = pango_context_load_font(context_, description);
    pango_font_description_free(description);
    ownFonts_.emplace(key, font);
    return font;
}

std::optional<TextCache::DrawnLine> PangoTextMeasurer::drawnLine(PangoLayout* layout, const TextLayoutRequest& request,
                                                                 double scale) const {
    // One line of one run, set in the widget family's own font (the first its description finds),
    // every glyph found: what drawing its glyphs gives the same pixels as drawing the line.
    if (pango_layout_get_context(layout) != context_ || pango_layout_get_line_count(layout) != 1 ||
        pango_layout_get_unknown_glyphs_count(layout) != 0) {
        return std::nullopt;
    }
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (line == nullptr || line->runs == nullptr || line->runs->next != nullptr) return std::nullopt;
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    if (run->item->analysis.font == nullptr || run->item->analysis.font != ownFont(request, scale) ||
        (run->item->analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) != 0) {
        return std::nullopt;
    }
    for (const GSList* a = run->item->analysis.extra_attrs; a != nullptr; a = a->next) {
        if (static_cast<const PangoAttribute*>(a->data)->klass->type == PANGO_ATTR_SHAPE) return std::nullopt;
    }
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    TextCache::DrawnLine drawn{logical.x,     logical.y, logical.width, logical.height, run->start_x_offset,
                               run->y_offset, {}};
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& g = run->glyphs->glyphs[i];
        if (g.glyph != PANGO_GLYPH_EMPTY && (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) return std::nullopt;
        drawn.glyphs.push_back({g.glyph, g.geometry.width, g.geometry.x_offset, g.geometry.y_offset});
    }
    return drawn;
}

void PangoTextMeasurer::keep() const {
    std::lock_guard lock(mutex_);
    for (const Text* text : changed_) cache_.write(text->request, text->settings);
    changed_.clear();
}

namespace {

// One setting of a layout: its width, its lines as drawn, and whether it lost its tail.
struct Setting {
    double width = 0;
    int lines = 1;
    bool ellipsized = false;
    bool wordBroken = false;
    int missingGlyphs = 0;
    std::vector<std::string> lineTexts;
    // Per line: its natural height and ascent, and the ink's top and bottom from the baseline.
    std::vector<std::array<double, 4>> lineMetrics;
};

Setting readLayout(PangoLayout* layout, const std::string& text) {
    Setting out;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    out.width = static_cast<double>(logical.width) / PANGO_SCALE;
    out.lines = std::max(1, pango_layout_get_line_count(layout));
    out.ellipsized = pango_layout_is_ellipsized(layout);
    out.missingGlyphs = pango_layout_get_unknown_glyphs_count(layout);
    // A line that starts where the text offers no break had to break a word.
    int attributeCount = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &attributeCount);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        if (line->start_index > 0) {
            const glong character = g_utf8_pointer_to_offset(text.c_str(), text.c_str() + line->start_index);
            if (character < attributeCount && !attributes[character].is_line_break) out.wordBroken = true;
        }
        PangoRectangle ink, lineLogical;
        pango_layout_line_get_extents(line, &ink, &lineLogical);
        out.lineMetrics.push_back(
            {static_cast<double>(lineLogical.height) / PANGO_SCALE, -static_cast<double>(lineLogical.y) / PANGO_SCALE,
             static_cast<double>(ink.y) / PANGO_SCALE, static_cast<double>(ink.y + ink.height) / PANGO_SCALE});
        // A line's runs stand in the order they are seen, which is not the order they are read in
        // a line of right-to-left or mixed text: the text kept is taken in reading order, and the
        // ellipsis, which takes the place of the line's end, follows it.
        std::vector<std::pair<int, int>> kept;
        bool cut = false;
        for (GSList* r = line->runs; r != nullptr; r = r->next) {
            const auto* run = static_cast<PangoGlyphItem*>(r->data);
            if (run->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) {
                cut = true;
            } else {
                kept.emplace_back(run->item->offset, run->item->length);
            }
        }
        std::string shown;
        if (cut) {
            std::sort(kept.begin(), kept.end());
            for (const auto& [offset, length] : kept) {
                shown += text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
            }
            shown += "\u2026";
        } else {
            shown = text.substr(static_cast<std::size_t>(line->start_index), static_cast<std::size_t>(line->length));
        }
        // What ends a line (a space, a break of any kind: line feed, carriage return, next line,
        // line and paragraph separators) is not drawn.
        for (bool more = true; more;) {
            more = false;
            for (const std::string_view end : {" ", "\n", "\r", "\u0085", "\u2028", "\u2029"}) {
                if (shown.ends_with(end)) {
                    shown.resize(shown.size() - end.size());
                    more = true;
                }
            }
        }
        out.lineTexts.push_back(std::move(shown));
    }
    return out;
}

// The other control characters (the C0 set but the line breaks, DEL, the C1 set) are drawn as
// nothing, as the phone's text system draws them; Pango would show a tab as a wide gap and the
// others as boxes with their code.
std::string withoutControls(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7f) continue;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

std::string PangoTextMeasurer::withEllipsis(const TextLayoutRequest& request, std::string line, double scale) const {
    // Characters come off its end (and the spaces before them) until it fits with the ellipsis.
    for (;;) {
        std::string shown = line + "\u2026";
        if (!request.maxWidth || line.empty()) return shown;
        PangoLayout* layout = makeLineLayout(request, shown, scale);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        if (static_cast<double>(logical.width) / PANGO_SCALE <= *request.maxWidth) return shown;
        const auto characters = static_cast<std::size_t>(g_utf8_strlen(line.c_str(), static_cast<gssize>(line.size())));
        line.resize(graphemePrefix(line, characters - 1));
        while (!line.empty() && line.back() == ' ') line.pop_back();
    }
}

TextLayoutResult PangoTextMeasurer::measure(const TextLayoutRequest& original) const {
    TextLayoutRequest request = original;
    const std::size_t length = graphemePrefix(original.text, maximumTextCharacters);
    request.text.resize(length);
    // The line separator, the next-line character, the vertical tab, the form feed and the
    // information separators break a line as a line feed does, as Unicode's line breaking has it
    // (Pango would draw them as glyphs, or ignore them).
    for (const std::string_view separator : {"\u2028", "\u0085", "\v", "\f", "\x1c", "\x1d", "\x1e"}) {
        for (auto at = request.text.find(separator); at != std::string::npos; at = request.text.find(separator, at)) {
            request.text.replace(at, separator.size(), "\n");
        }
    }
    request.text = withoutControls(std::move(request.text));
    const int limit = request.lineLimit.value_or(0);
    const auto set = [&](double scale, bool ellipsize) {
        PangoLayout* layout = makeLayout(request, scale, ellipsize);
        Setting setting = readLayout(layout, request.text);
        g_object_unref(layout);
        return setting;
    };
    const auto fits = [&](const Setting& s) { return limit <= 0 || s.lines <= limit; };

    double scale = 1;
    Setting setting = set(scale, false);
    static std::once_flag firstText;
    std::call_once(firstText, [] { foundation::trace("first text set"); });
    if (!fits(setting)) {
        // Shrink, down to the minimum scale factor, before cutting the tail: the largest scale that
        // fits, found in a few settings rather than by small steps.
        const double smallest = std::clamp(request.minimumScaleFactor, 0.01, 1.0);
        Setting atSmallest = smallest < 1 ? set(smallest, false) : setting;
        if (!fits(atSmallest)) {
            scale = smallest;
            setting = set(scale, true);
        } else {
            double lo = smallest, hi = 1;
            Setting best = atSmallest;
            if (limit == 1 && request.maxWidth) {
                // One line: its width grows linearly with the scale (tracking does not scale), so
                // two unwrapped settings say where it meets the width.
                TextLayoutRequest unwrapped = request;
                unwrapped.maxWidth.reset();
                PangoLayout* a = makeLayout(unwrapped, 1, false);
                PangoLayout* b = makeLayout(unwrapped, smallest, false);
                const double wide = readLayout(a, request.text).width, narrow = readLayout(b, request.text).width;
                g_object_unref(a);
                g_object_unref(b);
                if (wide > narrow) {
                    const double guess = smallest + (*request.maxWidth - narrow) / (wide - narrow) * (1 - smallest);
                    const double s = std::floor(std::clamp(guess, smallest, 1.0) * 1000) / 1000;
                    if (s > lo && s < hi) {
                        Setting tried = set(s, false);
                        if (fits(tried)) {
                            lo = s;
                            best = std::move(tried);
                            // The guess is exact but for rounding: a hair above must not fit.
                            hi = std::min(hi, s + 0.002);
                        } else {
                            hi = s;
                        }
                    }
                }
            }
            for (int step = 0; step < 6 && hi - lo > 0.002; ++step) {
                const double mid = std::floor((lo + hi) / 2 * 1000) / 1000;
                if (mid <= lo) break;
                Setting tried = set(mid, false);
                if (fits(tried)) {
                    lo = mid;
                    best = std::move(tried);
                } else {
                    hi = mid;
                }
            }
            scale = lo;
            setting = std::move(best);
        }
    }
    TextLayoutResult result;
    result.scale = scale;
    result.length = length;
    result.lines = limit > 0 ? std::min(setting.lines, limit) : setting.lines;
    result.truncated = setting.ellipsized;
    result.wordBroken = setting.wordBroken;
    result.missingGlyphs = setting.missingGlyphs;
    if (request.text.empty()) setting.width = 0;
    const double lineHeight = request.font.leading * scale;
    result.size = {std::ceil(setting.width * 100) / 100,
                   result.lines * lineHeight + (result.lines - 1) * request.lineSpacing};
    result.lineTexts = std::move(setting.lineTexts);
    if (static_cast<int>(result.lineTexts.size()) > result.lines) {
        // Past the limit only through the text's own breaks (the layout limits each paragraph on
        // its own): the lines beyond are dropped, and the last one kept ends in "…", as a text
        // that does not fit does.
        result.lineTexts.resize(result.lines);
        result.truncated = true;
        std::string& last = result.lineTexts.back();
        if (!last.ends_with("\u2026")) last = withEllipsis(request, last, scale);
    }
    // A private-use character has no meaning a font could draw: what shows is some font's own
    // private icon, not the character, so it counts as missing too.
    for (const auto& line : result.lineTexts) {
        for (const char* c = line.c_str(); *c != '\0'; c = g_utf8_next_char(c)) {
            const gunichar u = g_utf8_get_char(c);
            if ((u >= 0xE000 && u <= 0xF8FF) || u >= 0xF0000) ++result.missingGlyphs;
        }
    }
    // Where the drawing puts the glyphs: each line's natural height centred in its leading.
    result.inkTop = result.size.height;
    result.inkBottom = 0;
    const double step = lineHeight + request.lineSpacing;
    for (std::size_t i = 0; i < setting.lineMetrics.size() && i < static_cast<std::size_t>(result.lines); ++i) {
        const auto [natural, ascent, top, bottom] = setting.lineMetrics[i];
        const double baseline = static_cast<double>(i) * step + (lineHeight - natural) / 2 + ascent;
        result.inkTop = std::min(result.inkTop, baseline + top);
        result.inkBottom = std::max(result.inkBottom, baseline + bottom);
    }
    if (result.inkBottom < result.inkTop) result.inkTop = result.inkBottom = result.size.height / 2;
    return result;
}

} // namespace platform::ui::render
