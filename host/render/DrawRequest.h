#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "host/render/Devices.h"
#include "host/render/RenderOptions.h"
#include "host/render/Target.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/ui/Geometry.h"

namespace host {

// A request to draw or tap a target, as a front receives it: what, where a tap lands, on which
// device, drawn how and at which moment. Each front decodes what it is given into one, once
// (decodeRequest), and hands the value on: nothing behind a front reads the request's text again.
struct DrawRequest {
    Target target;
    // A tap's point, in points from the target's top left; absent for a draw.
    std::optional<platform::ui::Point> point;
    // The device it is looked at on, whose sizes, scale and Dynamic Island it is drawn with; null:
    // none, drawn at the size and scale given.
    const Device* device = nullptr;
    // How it is drawn: mode, appearance, Dynamic Type, size, scale, tint, locale, redacted; on a
    // device, at the device's scale and size for the target.
    RenderOptions drawing;
    // The moment drawn; absent: now. A tap acts on what shows now.
    std::optional<platform::foundation::Date> at;
};

// A request's fields, each read by its name, as a front gives them. Each is absent when not given;
// one of the wrong shape throws platform::foundation::Error (invalid) naming it.
class RequestFields {
public:
    virtual ~RequestFields() = default;
    virtual std::optional<std::string> text(const char* name) const = 0;
    // A finite number.
    virtual std::optional<double> number(const char* name) const = 0;
    // true or false.
    virtual std::optional<bool> flag(const char* name) const = 0;
    // [x, y], each a finite number.
    virtual std::optional<platform::ui::Point> point(const char* name) const = 0;
};

// The members of a JSON object (a command, a request's body): a text is a string, a number a
// number, a point an array of two numbers, and a flag true or false or, as a page's form gives it,
// the text "true" or "false". A null member is as one not given.
class JsonFields final : public RequestFields {
public:
    // `object` must be a JSON object, and outlive these fields.
    explicit JsonFields(const platform::json::Json& object) : object_(object) {}

    std::optional<std::string> text(const char* name) const override;
    std::optional<double> number(const char* name) const override;
    std::optional<bool> flag(const char* name) const override;
    std::optional<platform::ui::Point> point(const char* name) const override;

private:
    const platform::json::Json* member(const char* name) const;
    const platform::json::Json& object_;
};

// Texts by name (a query's parameters): a flag is "true" or "false", a number a decimal one; no
// text is a point.
class TextFields final : public RequestFields {
public:
    // `texts` must outlive these fields.
    explicit TextFields(const std::map<std::string, std::string>& texts) : texts_(texts) {}

    std::optional<std::string> text(const char* name) const override;
    std::optional<double> number(const char* name) const override;
    std::optional<bool> flag(const char* name) const override;
    std::optional<platform::ui::Point> point(const char* name) const override;

private:
    const std::map<std::string, std::string>& texts_;
};

// What decides a request beyond its fields: what the front does with it, and where it looks.
struct RequestRules {
    // A tap: "at" is the point tapped ([x, y]), and the tap acts on what shows now. A draw: "at"
    // is the moment drawn.
    bool tap = false;
    // The device the front looks through unless "device" names another (the page's); null: the
    // front names no device, and draws at the "size" and "scale" given.
    const Device* device = nullptr;
    // A widget's family from its kind and the "family" given (absent when not given), as the front
    // finds it: among the widgets placed, or the kind's first. Throws platform::foundation::Error
    // when there is none. Unset: the family given, which must name one.
    std::function<platform::widgetkit::WidgetFamily(const std::string& kind, const std::optional<std::string>& family)>
        family;
};

// Decodes a request from its fields, in this order: "device", how it is drawn ("mode",
// "appearance", "dynamicType", "tint", "locale", "redacted", "size", "scale"), "at" (the point,
// or the moment), and the target ("kind"; a widget's "family", the Live Activity's
// "presentation" and "activity"). An empty text is as one not given, but for the kind. Throws
// platform::foundation::Error naming the first field at fault (invalid), or (not found) for a
// presentation the device does not show.
DrawRequest decodeRequest(const RequestFields& fields, const RequestRules& rules);

// The request as the fields decodeRequest reads back with the same rules: the target, "activity"
// when one is named, "at", "device" (and else "size" and "scale"), and how it is drawn.
platform::json::Json requestJson(const DrawRequest& request);

} // namespace host
