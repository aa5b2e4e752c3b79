/*
 * Turns one stored value into a JSON object that names its key and type, choosing a form JSON can
 * carry for each type.
 */
#include "app/StoreValueJson.h"

#include <cmath>

namespace app {

using platform::json::Json;
using namespace platform::store;

namespace {

// JSON has no literal for NaN or the infinities, so they become strings.
Json realJson(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

} // namespace

Json storeValueJson(const std::string& key, const std::optional<Value>& value) {
    Json json = Json::object();
    json["key"] = key;
    // No "value" member at all, which keeps a missing key apart from an empty string.
    if (!value) {
        json["type"] = "absent";
        return json;
    }
    json["type"] = std::string(valueTypeNames.name(typeOf(*value)));
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Data>) {
                // Empty data counts as text and gives ""; the single byte FF is not UTF-8 and
                // gives "base64":"/w==".
                if (platform::foundation::isValidUTF8(v)) {
                    json["value"] = std::string(platform::foundation::stringView(v));
                } else {
                    json["base64"] = platform::foundation::base64Encoded(v);
                }
            } else if constexpr (std::is_same_v<T, double>) {
                json["value"] = realJson(v);
            } else if constexpr (std::is_same_v<T, Date>) {
                const double seconds = v.timeIntervalSinceReferenceDate();
                // Checked first because a date that is not finite has no calendar form.
                json["value"] = std::isfinite(seconds) ? Json(v.isoString()) : realJson(seconds);
            } else {
                json["value"] = v;
            }
        },
        *value);
    return json;
}

} // namespace app
