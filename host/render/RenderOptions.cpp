/*
 * Turns the words a person gives for drawing into the typed values that the renderer works with.
 * The readers return a valid value or throw an Error naming the field, so a wrong word never
 * becomes a default. readDrawingOptions calls them in turn and writes straight into the caller's
 * options, so a throw part-way leaves the earlier fields already changed.
 */
#include "host/render/RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/foundation/Error.h"

namespace host {

using platform::foundation::Error;
using namespace platform::ui;

namespace {

// Splits at the first "x" and wants both sides used up to the last character: "170x170" gives 170
// by 170, while "170x" and "170x170pt" are refused. from_chars ignores the process's locale, so
// the decimal sign is a dot everywhere.
Size parseSize(const std::string& text) {
    const auto x = text.find('x');
    double w = 0, h = 0;
    if (x != std::string::npos) {
        const auto a = std::from_chars(text.data(), text.data() + x, w);
        const auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
        // from_chars also reads "nan" and "inf" as numbers; the range tests are false for the one
        // or the other, so both end in the error below.
        if (a.ec == std::errc() && a.ptr == text.data() + x && b.ec == std::errc() &&
            b.ptr == text.data() + text.size() && w >= 1 && h >= 1 && w <= 2000 && h <= 2000) {
            return {w, h};
        }
    }
    throw Error::invalid("size", "\"" + text + "\" is not WxH in points (each 1...2000)");
}

// "#RRGGBB" (the "#" optional), as colour pickers write it.
RGBA parseTint(const std::string& text) {
    const std::string_view hex = text.starts_with('#') ? std::string_view(text).substr(1) : std::string_view(text);
    unsigned value = 0;
    const auto result = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // The length needs its own test, since from_chars is content with fewer digits: "#FFF" parses
    // well but is refused here.
    if (hex.size() != 6 || result.ec != std::errc() || result.ptr != hex.data() + hex.size()) {
        throw Error::invalid("tint", "\"" + text + "\" is not a colour #RRGGBB");
    }
    // Two hex digits a channel, red highest: "#FF8000" gives 1, 128 / 255 (about 0.502) and 0,
    // with alpha 1.
    return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0, 1};
}

} // namespace

platform::widgetkit::WidgetRenderingMode readMode(const std::string& text) {
    const auto mode = platform::widgetkit::widgetRenderingModeNames.parse(text);
    if (!mode) throw Error::invalid("mode", "\"" + text + "\" is not fullColor, accented or vibrant");
    return *mode;
}

Appearance readAppearance(const std::string& text) {
    if (text != "light" && text != "dark")
        throw Error::invalid("appearance", "\"" + text + "\" is neither light nor dark");
    return text == "dark" ? Appearance::dark : Appearance::light;
}

DynamicTypeSize readDynamicType(const std::string& text) {
    const auto category = dynamicTypeSizeNames.parse(text);
    if (!category) throw Error::invalid("dynamicType", "\"" + text + "\" is not a Dynamic Type category");
    return *category;
}

void readDrawingOptions(const DrawingOptionTexts& texts, RenderOptions& options) {
    options.mode = readMode(texts.mode);
    options.appearance = readAppearance(texts.appearance);
    options.dynamicType = readDynamicType(texts.dynamicType);
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    if (!(texts.scale >= 0.25 && texts.scale <= 8)) throw Error::invalid("scale", "must be 0.25...8");
    options.scale = texts.scale;
    // An empty text clears a size left in the options by an earlier call; the tint below works the
    // same way.
    options.size = texts.size.empty() ? std::nullopt : std::optional(parseSize(texts.size));
    // No argument makes a picture that takes gigabytes: 64 megapixels at most (a large widget at
    // scale 3 is one).
    if (options.size &&
        std::ceil(options.size->width * options.scale) * std::ceil(options.size->height * options.scale) > 64e6) {
        // Both sides are rounded up to whole pixels first. 2000x2000 at scale 4 is exactly 64
        // million and passes; at scale 5 it is 100 million and ends here. The test needs the scale
        // and size just read, so it has to follow both.
        throw Error::invalid("size", "a picture of more than 64 megapixels at this scale");
    }
    options.tint = texts.tint.empty() ? std::nullopt : std::optional(parseTint(texts.tint));
    options.locale = texts.locale;
    options.redacted = texts.redacted;
}

bool isLocaleName(std::string_view text) {
    return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
        // isalnum is undefined for negative values, and a char may be signed, so it goes through
        // unsigned char. A dot does not pass: "en_US" is accepted, "en_US.UTF-8" is not.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

platform::widgetkit::WidgetFamily readFamily(const std::string& text) {
    const auto family = platform::widgetkit::parseWidgetFamily(text);
    if (!family) throw Error::invalid("family", "\"" + text + "\" is not a widget family");
    return *family;
}

platform::widgetkit::TimelineRequest readRequest(const std::string& text) {
    const auto request = platform::widgetkit::timelineRequestNames.parse(text);
    if (!request) throw Error::invalid("request", "\"" + text + "\" is not timeline, snapshot or placeholder");
    return *request;
}

} // namespace host
