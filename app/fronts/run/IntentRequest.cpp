/*
 * Turns the text of an intent request into an `IntentRequest`, accepting either a JSON object or a
 * bare intent type. The deadline is checked before the remaining members are read, so a late
 * request comes back with little more than its `late` mark, and callers must look at that first.
 */
#include "app/fronts/run/IntentRequest.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace app {

using platform::foundation::Error;
using platform::json::Json;

namespace {

// An absolute folder under `key`, if the request names one.
std::optional<std::filesystem::path> folder(const Json& request, const char* key) {
    const auto it = request.find(key);
    if (it == request.end()) return std::nullopt;
    if (!it->is_string()) throw Error::invalid(key, "must be a path");
    std::filesystem::path path(it->get<std::string>());
    // A relative path would depend on the working directory of the process reading it.
    if (!path.is_absolute()) throw Error::invalid(key, "must be an absolute path");
    return path;
}

} // namespace

IntentRequest readIntentRequest(const std::string& argument, double steadyNow) {
    IntentRequest request;
    // Text that does not start with a brace is taken whole as the type, even when empty; the
    // parameters stay an empty object.
    if (argument.empty() || argument.front() != '{') {
        request.type = argument;
        return request;
    }
    const Json json = platform::json::parse(argument);
    if (!json.is_object() || !json.contains("intent") || !json["intent"].is_string()) {
        throw Error::invalid({}, "the request names no intent");
    }
    if (const auto by = json.find("answerBy"); by != json.end()) {
        if (!by->is_number()) throw Error::invalid("answerBy", "must be a number");
        // Being exactly on time still counts: at 12.0 a deadline of 12.0 passes, one of 11.5 is
        // late.
        if (!(steadyNow <= by->get<double>())) {
            request.late = true;
            return request;
        }
    }
    request.type = json["intent"].get<std::string>();
    request.parameters = json.value("parameters", Json::object());
    request.store = folder(json, "store");
    request.activities = folder(json, "activities");
    return request;
}

} // namespace app
