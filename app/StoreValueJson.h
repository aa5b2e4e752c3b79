#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/store/UserDefaults.h"

namespace app {

// {"key":K,"type":T,"value":V}: data as its UTF-8 text (or "base64" in place of "value" when
// it is not UTF-8), a date as ISO-8601, a non-finite real as "nan", "inf" or "-inf";
// {"key":K,"type":"absent"} when nothing is stored.
platform::json::Json storeValueJson(const std::string& key, const std::optional<platform::store::Value>& value);

} // namespace app
