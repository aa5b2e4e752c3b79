#include "host/fronts/serve/PageRequests.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace host {

namespace {

// The page looks at everything on one of its devices, and names a widget's family.
RequestRules pageRules(bool tap) {
    RequestRules rules;
    rules.tap = tap;
    rules.device = &defaultDevice();
    return rules;
}

// A version or serial the page sends is a number it was given; anything else is left out, as if
// not sent.
std::optional<std::uint64_t> serialOf(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 19 || text->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoull(*text);
}

} // namespace

PictureQuery pictureQueryOf(const std::map<std::string, std::string>& parameters) {
    const TextFields fields(parameters);
    PictureQuery query;
    query.version = serialOf(fields.text("v"));
    query.from = serialOf(fields.text("from"));
    if (const auto reduceMotion = fields.flag("reduceMotion")) query.reduceMotion = *reduceMotion;
    query.request = decodeRequest(fields, pageRules(false));
    return query;
}

DrawRequest tapRequestOf(const platform::json::Json& body) {
    if (!body.is_object()) throw platform::foundation::Error::invalid({}, "a tap is a JSON object");
    return decodeRequest(JsonFields(body), pageRules(true));
}

} // namespace host
