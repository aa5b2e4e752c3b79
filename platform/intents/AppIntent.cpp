/*
 * Converts intent parameters between text, typed values and JSON. parseParameters starts from the
 * metadata's initial values and overwrites those given as text, so its result holds one entry per
 * declared parameter, in declared order. The typed getters then look values up by name in such a
 * list, and the JSON writers turn values and metadata into objects. Bad names or values surface as
 * IntentError before a result is returned.
 */
#include "platform/intents/AppIntent.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/Json.h"

namespace platform::intents {
namespace {

// The lambda is instantiated for both alternatives, so a type added to ParameterValue must also be
// convertible to Json.
json::Json valueJson(const ParameterValue& value) {
    return std::visit([](const auto& v) { return json::Json(v); }, value);
}

// The returned reference points into `values`, and stringParameter passes it on, so the list must
// outlive it. With duplicate names the first entry wins.
const ParameterValue& find(const ParameterValues& values, std::string_view name) {
    for (const auto& [n, v] : values) {
        if (n == name) return v;
    }
    throw IntentError("no parameter " + std::string(name));
}

} // namespace

ParameterValues parseParameters(const IntentMetadata& metadata,
                                const std::vector<std::pair<std::string, std::string>>& texts) {
    ParameterValues values;
    // Slots are laid out in metadata order; the index arithmetic below relies on it.
    for (const auto& parameter : metadata.parameters) values.emplace_back(parameter.name, parameter.initialValue);
    std::vector<std::string> seen;
    for (const auto& [name, text] : texts) {
        // Captured through a reference of its own: clang 14 (the fuzz build's) cannot capture a
        // structured binding.
        const auto it = std::find_if(metadata.parameters.begin(), metadata.parameters.end(),
                                     [&wanted = name](const IntentParameter& p) { return p.name == wanted; });
        if (it == metadata.parameters.end()) {
            // Lists the accepted names for the message: parameters delta and unit give "--delta,
            // --unit".
            std::string known;
            for (const auto& p : metadata.parameters) known += (known.empty() ? "" : ", ") + ("--" + p.name);
            throw IntentError(metadata.typeName + " has no parameter --" + name +
                              (known.empty() ? " (it takes none)" : " (it takes " + known + ")"));
        }
        // Tracked apart from `values`, where a slot already holds its initial value and cannot
        // show whether it was given.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            throw IntentError("--" + name + " is given more than once");
        }
        seen.push_back(name);
        auto& slot = values[static_cast<std::size_t>(it - metadata.parameters.begin())].second;
        if (it->type == ParameterType::integer) {
            std::int64_t number = 0;
            const char* first = text.data();
            const char* last = text.data() + text.size();
            // from_chars accepts a leading '-' but no '+', so "+5" is parsed from the '5'. A lone
            // "+" leaves an empty range, rejected below.
            if (first != last && *first == '+') ++first;
            const auto [end, error] = std::from_chars(first, last, number);
            // Tested before the general failure so that 9223372036854775808, one past the maximum,
            // gets its own message.
            if (error == std::errc::result_out_of_range) {
                throw IntentError(std::string("--").append(name).append(": ").append(text).append(
                    " does not fit in a 64-bit integer"));
            }
            // from_chars stops quietly at the first character it cannot use: "12x" yields 12
            // without an error, and only `end != last` rejects it.
            if (error != std::errc() || end != last || first == last) {
                throw IntentError(
                    std::string("--").append(name).append(": \"").append(text).append("\" is not an integer"));
            }
            slot = number;
        } else {
            slot = text;
        }
    }
    return values;
}

const std::string& stringParameter(const ParameterValues& values, std::string_view name) {
    const auto* text = std::get_if<std::string>(&find(values, name));
    if (text == nullptr) throw IntentError("parameter " + std::string(name) + " is not a string");
    return *text;
}

std::int64_t integerParameter(const ParameterValues& values, std::string_view name) {
    const auto* number = std::get_if<std::int64_t>(&find(values, name));
    if (number == nullptr) throw IntentError("parameter " + std::string(name) + " is not an integer");
    return *number;
}

json::Json metadataJson(const IntentMetadata& metadata) {
    json::Json parameters = json::Json::array();
    for (const auto& p : metadata.parameters) {
        json::Json item = json::Json::object();
        item["name"] = p.name;
        item["title"] = p.title;
        item["type"] = std::string(parameterTypeNames.name(p.type));
        // Null marks a parameter that declares no default; "default" below still carries the
        // initial value.
        item["declaredDefault"] = p.declaredDefault ? valueJson(*p.declaredDefault) : json::Json(nullptr);
        item["default"] = valueJson(p.initialValue);
        item["presentation"] = std::string(parameterPresentationNames.name(p.presentation));
        parameters.push_back(std::move(item));
    }
    json::Json conformances = json::Json::array();
    for (const auto c : metadata.conformances) conformances.push_back(std::string(conformanceNames.name(c)));
    json::Json result = json::Json::object();
    result["type"] = metadata.typeName;
    result["title"] = metadata.title.key;
    result["parameters"] = std::move(parameters);
    result["openAppWhenRun"] = metadata.openAppWhenRun;
    result["isDiscoverable"] = metadata.isDiscoverable;
    result["conformances"] = std::move(conformances);
    return result;
}

json::Json parametersJson(const ParameterValues& values) {
    json::Json result = json::Json::object();
    for (const auto& [name, value] : values) result[name] = valueJson(value);
    return result;
}

} // namespace platform::intents
