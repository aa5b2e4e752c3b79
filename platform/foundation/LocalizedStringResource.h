#pragma once

#include <string>

namespace platform::foundation {

// A text looked up by key in a string table ("" is the default table).
struct LocalizedStringResource {
    std::string key;
    std::string table;
    bool operator==(const LocalizedStringResource&) const = default;
};

} // namespace platform::foundation
