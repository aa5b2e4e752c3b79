/*
 * Renders stored values as JSON for display, keeping apart the cases a plain conversion would
 * blur: absent, not UTF-8, not finite, not decodable. storeValueJson picks the form from the type
 * the variant holds; pendingJson instead expects one type for each of its two values.
 */
#include "app/core/StoreValueJson.h"

#include <cmath>

#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "platform/foundation/Json.h"

namespace app {

using platform::json::Json;
using namespace platform::store;

namespace {

Json realJson(double value) {
    // JSON has no literal for NaN or infinity, so these become strings, while 2.5 stays a number.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

} // namespace

Json storeValueJson(const std::string& key, const std::optional<Value>& value) {
    Json json = Json::object();
    json["key"] = key;
    if (!value) {
        json["type"] = "absent";
        return json;
    }
    json["type"] = std::string(valueTypeNames.name(typeOf(*value)));
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Data>) {
                if (platform::foundation::isValidUTF8(v)) {
                    json["value"] = std::string(platform::foundation::stringView(v));
                } else {
                    json["base64"] = platform::foundation::base64Encoded(v);
                }
            } else if constexpr (std::is_same_v<T, double>) {
                json["value"] = realJson(v);
            } else if constexpr (std::is_same_v<T, Date>) {
                const double seconds = v.timeIntervalSinceReferenceDate();
                // A non-finite count of seconds has no calendar form, so it goes through realJson:
                // a date at infinity gives "inf".
                json["value"] = std::isfinite(seconds) ? Json(v.isoString()) : realJson(seconds);
            } else {
                json["value"] = v;
            }
        },
        *value);
    return json;
}

Json pendingJson(const std::optional<Value>& action, const std::optional<Value>& subplace) {
    Json json = Json::object();
    json["action"] = nullptr;
    if (action) {
        const auto* bytes = std::get_if<Data>(&*action);
        if (bytes == nullptr) {
            // "action" stays null here and in the other failing case, so null beside "undecodable"
            // means a damaged action and null alone means none.
            json["undecodable"] = "(not data)";
        } else if (const auto decoded = platform::json::decodeIfValid<metronome::MetronomeWidgetPendingAction>(
                       platform::foundation::stringView(*bytes))) {
            json["action"] = *decoded;
        } else {
            json["undecodable"] = platform::foundation::isValidUTF8(*bytes)
                                      ? Json(std::string(platform::foundation::stringView(*bytes)))
                                      : Json("(not UTF-8)");
        }
    }
    // A subplace stored as anything but a string gives a null pointer here, and so reads as null
    // like an absent one.
    const auto* text = subplace ? std::get_if<std::string>(&*subplace) : nullptr;
    json["subplace"] = text ? Json(*text) : Json(nullptr);
    return json;
}

} // namespace app
