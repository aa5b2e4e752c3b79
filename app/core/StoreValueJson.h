#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/store/UserDefaults.h"

namespace app {

// {"key":K,"type":T,"value":V}: data as its UTF-8 text (or "base64" in place of "value" when
// it is not UTF-8), a date as ISO-8601, a non-finite real as "nan", "inf" or "-inf";
// {"key":K,"type":"absent"} when nothing is stored.
platform::json::Json storeValueJson(const std::string& key, const std::optional<platform::store::Value>& value);

// {"action":A,"subplace":S}: the pending action in its JSON form and its subplace, each null when
// absent; an action whose bytes do not decode is null, with its text under "undecodable".
platform::json::Json pendingJson(const std::optional<platform::store::Value>& action,
                                 const std::optional<platform::store::Value>& subplace);

} // namespace app
