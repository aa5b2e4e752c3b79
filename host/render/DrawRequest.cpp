/*
 * Turns the fields of a request into a DrawRequest and writes one back as JSON. The fields arrive
 * either as a JSON object or as named texts; both readers answer nothing for an absent field and
 * throw for a malformed one, so the decoding above them is written once. Decoding settles the
 * device first, since it decides where scale and size come from, then the drawing options, the
 * moment or point, and the target. A last step fits the target to the device, which needs both to
 * be known.
 */
#include "host/render/DrawRequest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace host {

using platform::foundation::Date;
using platform::foundation::Error;
using platform::json::Json;
using platform::ui::Point;

namespace {

double finiteNumber(const Json& value, const char* name) {
    if (!value.is_number()) throw Error::invalid(name, "must be a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw Error::invalid(name, "must be finite");
    return number;
}

// Throws for empty text too. The result is optional only so that callers can return it beside an
// absent flag; it always holds a value.
std::optional<bool> flagOf(const std::string& text, const char* name) {
    if (text != "true" && text != "false") throw Error::invalid(name, "must be true or false");
    return text == "true";
}

// A text given, and not empty.
std::optional<std::string> given(std::optional<std::string> text) {
    // An empty text counts as absent, so an empty "family" behaves like none at all.
    if (text && text->empty()) return std::nullopt;
    return text;
}

} // namespace

// A member that is null reads the same as one left out. The pointer reaches into the object, so it
// holds only while that object lives unchanged.
const Json* JsonFields::member(const char* name) const {
    const auto it = object_.find(name);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
}

// No conversion is made: a JSON 5 is refused, not read as "5".
std::optional<std::string> JsonFields::text(const char* name) const {
    const Json* value = member(name);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) throw Error::invalid(name, "must be a string");
    return value->get<std::string>();
}

std::optional<double> JsonFields::number(const char* name) const {
    const Json* value = member(name);
    return value == nullptr ? std::nullopt : std::optional(finiteNumber(*value, name));
}

// Takes both true and "true"; 1 or "yes" throws.
std::optional<bool> JsonFields::flag(const char* name) const {
    const Json* value = member(name);
    if (value == nullptr) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string()) return flagOf(value->get<std::string>(), name);
    throw Error::invalid(name, "must be true or false");
}

// Exactly two elements are needed. A bad element is reported under "x" or "y", not under the
// field's own name.
std::optional<Point> JsonFields::point(const char* name) const {
    const Json* value = member(name);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array() || value->size() != 2) throw Error::invalid(name, "must be [x, y] in points");
    return Point{finiteNumber((*value)[0], "x"), finiteNumber((*value)[1], "y")};
}

std::optional<std::string> TextFields::text(const char* name) const {
    const auto it = texts_.find(name);
    return it == texts_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<double> TextFields::number(const char* name) const {
    const auto value = text(name);
    if (!value) return std::nullopt;
    double number = 0;
    const char* end = value->data() + value->size();
    const auto parsed = std::from_chars(value->data(), end, number);
    // The whole text must be the number: "2x" parses as 2 but leaves the end unreached, and empty
    // text sets an error code. Leading spaces and a plus sign fail as well.
    if (parsed.ec != std::errc() || parsed.ptr != end) throw Error::invalid(name, "must be a number");
    // from_chars accepts "inf" and "nan", so they have to be turned away here.
    if (!std::isfinite(number)) throw Error::invalid(name, "must be finite");
    return number;
}

std::optional<bool> TextFields::flag(const char* name) const {
    const auto value = text(name);
    return value ? flagOf(*value, name) : std::nullopt;
}

// Texts cannot carry a point: a value under this name throws, even an empty one, and its absence
// gives nothing. Decoding a tap from texts therefore ends in an error either way.
std::optional<Point> TextFields::point(const char* name) const {
    if (text(name)) throw Error::invalid(name, "must be [x, y] in points");
    return std::nullopt;
}

namespace {

// The presentation named; the lock screen's when none is.
ActivityPresentationKind presentationOf(const RequestFields& fields) {
    const auto name = given(fields.text("presentation"));
    if (!name) return ActivityPresentationKind::lockScreen;
    const auto presentation = activityPresentationNames.parse(*name);
    if (!presentation) {
        throw Error::invalid("presentation", "\"" + *name + "\" is not lockScreen, expanded, compact or minimal");
    }
    return *presentation;
}

// The kind is required, and it alone decides which other fields are read: presentation and
// activity for the Live Activity, family for a widget.
Target targetOf(const RequestFields& fields, const RequestRules& rules) {
    const auto kind = fields.text("kind");
    if (!kind) throw Error::invalid("kind", "must be a string");
    if (*kind == liveActivityKind()) return ActivityTarget{presentationOf(fields), given(fields.text("activity"))};
    const auto family = given(fields.text("family"));
    // The rules may choose the family for a kind, including when none is given; without such a
    // rule the text goes straight to readFamily.
    return WidgetTarget{*kind, rules.family ? rules.family(*kind, family) : readFamily(family.value_or(""))};
}

std::optional<Date> momentOf(const RequestFields& fields) {
    const auto text = given(fields.text("at"));
    if (!text) return std::nullopt;
    const auto moment = Date::parse(*text);
    if (!moment) throw Error::invalid("at", "\"" + *text + "\" is not a time");
    return moment;
}

// With no device in the rules, the "device" field is ignored and the result is null. Otherwise the
// rules' device is the default, used only when the field is absent: an empty id is still looked
// up.
const Device* deviceOf(const RequestFields& fields, const RequestRules& rules) {
    if (rules.device == nullptr) return nullptr;
    const auto id = fields.text("device");
    if (!id) return rules.device;
    const Device* device = findDevice(*id);
    // Only the page looks through devices.
    if (device == nullptr) throw Error::invalid("device", "\"" + *id + "\" is not a device of the page");
    return device;
}

// How it is drawn, read by the one reader of drawing options. On a device, at the device's scale;
// its sizes come with the target (onDevice).
RenderOptions drawingOf(const RequestFields& fields, const Device* device) {
    DrawingOptionTexts texts;
    // Texts are overwritten only when something was given, so the defaults of DrawingOptionTexts
    // stand for the rest.
    if (const auto v = given(fields.text("mode"))) texts.mode = *v;
    if (const auto v = given(fields.text("appearance"))) texts.appearance = *v;
    if (const auto v = given(fields.text("dynamicType"))) texts.dynamicType = *v;
    texts.tint = fields.text("tint").value_or("");
    if (const auto v = given(fields.text("locale"))) {
        if (!isLocaleName(*v)) throw Error::invalid("locale", "\"" + *v + "\" is not a locale such as en or de_DE");
        texts.locale = *v;
    }
    if (const auto v = fields.flag("redacted")) texts.redacted = *v;
    // On a device, the "size" and "scale" fields are not even read, so a request cannot contradict
    // the device.
    if (device != nullptr) {
        texts.scale = device->scale;
    } else {
        texts.size = fields.text("size").value_or("");
        if (const auto v = fields.number("scale")) texts.scale = *v;
    }
    RenderOptions options;
    readDrawingOptions(texts, options);
    return options;
}

// The target on the request's device: a widget at the family's size there, the Live Activity at
// the device's widths, and only where the device shows it.
void onDevice(DrawRequest& request) {
    // Needs a device that is not null and a target already decoded.
    const Device& device = *request.device;
    if (const auto* widget = std::get_if<WidgetTarget>(&request.target)) {
        request.drawing.size = device.size(widget->family);
        return;
    }
    // The lock screen presentation passes on every device; the others need the island.
    if (std::get<ActivityTarget>(request.target).presentation != ActivityPresentationKind::lockScreen &&
        !device.dynamicIsland) {
        throw Error::notFound("the " + std::string(device.name) + " has no Dynamic Island");
    }
    // Only the widths are set here. The other members keep their defaults, and the presentation
    // asked for stays in the target.
    ActivityOptions activity;
    activity.width = device.activityWidth;
    activity.compactPieceWidth = device.compactPieceWidth;
    request.drawing.activity = activity;
}

} // namespace

DrawRequest decodeRequest(const RequestFields& fields, const RequestRules& rules) {
    DrawRequest request;
    request.device = deviceOf(fields, rules);
    request.drawing = drawingOf(fields, request.device);
    // "at" has two meanings: the point touched for a tap, which must be there, and otherwise an
    // optional time.
    if (rules.tap) {
        request.point = fields.point("at");
        if (!request.point) throw Error::invalid("at", "must be [x, y] in points");
    } else {
        request.at = momentOf(fields);
    }
    request.target = targetOf(fields, rules);
    // Comes last because it reads the target and fills in the drawing's size or activity widths.
    if (request.device != nullptr) onDevice(request);
    return request;
}

namespace {

// The shortest text that reads back as the same number.
std::string shortest(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice. to_chars
    // writes no terminator, hence the length taken from its end pointer: 52.33 gives "52.33" and
    // 371 gives "371".
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), written.ptr};
}

// "#rrggbb", as parsed.
std::string tintText(const platform::ui::RGBA& tint) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (const double component : {tint.red, tint.green, tint.blue}) {
        // Clamping keeps the byte within 0 to 255 and so both digit indexes within 0 to 15; NaN
        // and infinities become 0. For example, 0.5 gives 127.5, rounded to 128, written "80".
        // Alpha is not written.
        const double unit = std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
        const auto byte = static_cast<unsigned>(std::lround(unit * 255));
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

// Uses the field names and value types that decoding reads, such as size as text and scale as a
// number. Optional values that are unset are left out instead of written as null.
Json requestJson(const DrawRequest& request) {
    Json json = Json::object();
    addTargetJson(request.target, json);
    if (const auto* activity = std::get_if<ActivityTarget>(&request.target); activity && activity->id) {
        json["activity"] = *activity->id;
    }
    // Point and time share one key, so a point, when present, wins.
    if (request.point) json["at"] = Json::array({request.point->x, request.point->y});
    if (!request.point && request.at) json["at"] = request.at->isoString();
    const RenderOptions& d = request.drawing;
    // The device's id stands in for size and scale, which decoding takes from the device anyway.
    if (request.device != nullptr) {
        json["device"] = std::string(request.device->id);
    } else {
        if (d.size) json["size"] = shortest(d.size->width) + "x" + shortest(d.size->height);
        json["scale"] = d.scale;
    }
    json["mode"] = std::string(platform::widgetkit::widgetRenderingModeNames.name(d.mode));
    json["appearance"] = d.appearance == platform::ui::Appearance::dark ? "dark" : "light";
    json["dynamicType"] = std::string(platform::ui::dynamicTypeSizeNames.name(d.dynamicType));
    if (d.tint) json["tint"] = tintText(*d.tint);
    if (!d.locale.empty()) json["locale"] = d.locale;
    json["redacted"] = d.redacted;
    return json;
}

} // namespace host
