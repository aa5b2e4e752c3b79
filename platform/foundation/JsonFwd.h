#pragma once

// The JSON types named without nlohmann's whole header, which is slow to compile: for interfaces
// that only pass JSON values along. Their implementations include Json.h.

#include <nlohmann/json_fwd.hpp>

namespace platform::json {

using Json = nlohmann::ordered_json;
class Decoder;

} // namespace platform::json
