#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/EnumTable.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/LocalizedStringResource.h"

namespace platform::intents {

using foundation::LocalizedStringResource;

enum class ParameterType { string, integer };
enum class ParameterPresentation { plainText, stepper };
enum class Conformance { appIntent, audioPlaybackIntent, liveActivityIntent };

inline constexpr foundation::EnumTable parameterTypeNames{std::array{
    std::pair{ParameterType::string, std::string_view("string")},
    std::pair{ParameterType::integer, std::string_view("integer")},
}};
inline constexpr foundation::EnumTable parameterPresentationNames{std::array{
    std::pair{ParameterPresentation::plainText, std::string_view("plainText")},
    std::pair{ParameterPresentation::stepper, std::string_view("stepper")},
}};
inline constexpr foundation::EnumTable conformanceNames{std::array{
    std::pair{Conformance::appIntent, std::string_view("AppIntent")},
    std::pair{Conformance::audioPlaybackIntent, std::string_view("AudioPlaybackIntent")},
    std::pair{Conformance::liveActivityIntent, std::string_view("LiveActivityIntent")},
}};

using ParameterValue = std::variant<std::string, std::int64_t>;
// Parameter values by name, in the intent's parameter order.
using ParameterValues = std::vector<std::pair<std::string, ParameterValue>>;

struct IntentParameter {
    std::string name;
    std::string title;
    ParameterType type = ParameterType::string;
    // The default the parameter declares; none of ours declares one.
    std::optional<ParameterValue> declaredDefault;
    // The value the intent's default constructor sets.
    ParameterValue initialValue;
    ParameterPresentation presentation = ParameterPresentation::plainText;
    bool requestsValueDialog = false;
};

struct IntentMetadata {
    std::string typeName;
    LocalizedStringResource title;
    bool openAppWhenRun = false;
    bool isDiscoverable = true;
    std::vector<Conformance> conformances;
    std::vector<IntentParameter> parameters;
};

// The intent a control runs: its type and parameter values.
struct IntentAction {
    std::string type;
    ParameterValues parameters;
    bool operator==(const IntentAction&) const = default;
};

// The empty result every intent returns: no value, no dialog, no snippet.
struct IntentResult {};

// A request the system cannot carry out: an unknown intent or parameter, or a value of the
// wrong type. Nothing has been performed.
class IntentError : public foundation::Error {
public:
    explicit IntentError(const std::string& message) : Error(Kind::invalidValue, {}, message) {}
};

// Reads parameter values given as text ("--delta 1") against an intent's parameters: every
// name must be one of them, given once, with a value of its type. Values not given keep the
// default constructor's.
ParameterValues parseParameters(const IntentMetadata& metadata,
                                const std::vector<std::pair<std::string, std::string>>& texts);

// The value of one parameter; throws IntentError when it is missing or of another type.
const std::string& stringParameter(const ParameterValues& values, std::string_view name);
std::int64_t integerParameter(const ParameterValues& values, std::string_view name);

json::Json metadataJson(const IntentMetadata& metadata);
json::Json parametersJson(const ParameterValues& values);

} // namespace platform::intents
