// A request to draw or tap as a front receives it: a JSON object (a command, a tap's body) or a
// page's query, decoded with the page's rules (on a device) and a command's (at the size and scale
// given), as a tap and as a draw. It is refused with an Error or decoded; a decoded request is
// drawable (a finite point, a scale of 0.25...8, a size within bounds) and encodes to fields that
// decode to the same request.

#include <cmath>
#include <map>

#include "fuzz/FuzzSupport.h"
#include "host/render/DrawRequest.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace {

std::optional<host::DrawRequest> decoded(const host::RequestFields& fields, const host::RequestRules& rules) {
    try {
        return host::decodeRequest(fields, rules);
    } catch (const platform::foundation::Error&) {
        return std::nullopt;
    }
}

void check(const host::DrawRequest& request, const host::RequestRules& rules) {
    if (request.point) FUZZ_CHECK(std::isfinite(request.point->x) && std::isfinite(request.point->y));
    FUZZ_CHECK(request.drawing.scale >= 0.25 && request.drawing.scale <= 8);
    if (request.drawing.size) {
        FUZZ_CHECK(request.drawing.size->width >= 1 && request.drawing.size->width <= 2000);
        FUZZ_CHECK(request.drawing.size->height >= 1 && request.drawing.size->height <= 2000);
    }
    const auto encoded = host::requestJson(request);
    const auto again = decoded(host::JsonFields(encoded), rules);
    FUZZ_CHECK(again);
    FUZZ_CHECK(host::requestJson(*again) == encoded);
}

void decodeEveryWay(const host::RequestFields& fields) {
    for (const bool tap : {false, true}) {
        for (const bool onDevice : {false, true}) {
            host::RequestRules rules;
            rules.tap = tap;
            rules.device = onDevice ? &host::defaultDevice() : nullptr;
            if (const auto request = decoded(fields, rules)) check(*request, rules);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);
    platform::json::Json body;
    try {
        body = platform::json::parse(text);
    } catch (const platform::json::DecodingError&) {
        body = nullptr;
    }
    if (body.is_object()) {
        decodeEveryWay(host::JsonFields(body));
        return 0;
    }
    // Else a query: name=value pairs, one a line.
    std::map<std::string, std::string> parameters;
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(at, end - at);
        const auto equals = line.find('=');
        if (equals != std::string_view::npos) parameters[std::string(line.substr(0, equals))] = line.substr(equals + 1);
        at = end + 1;
    }
    decodeEveryWay(host::TextFields(parameters));
    return 0;
}
