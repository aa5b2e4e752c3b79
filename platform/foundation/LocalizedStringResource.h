#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

// A text looked up by key in a string table ("" is the default table), and the arguments of its
// printf-style format, if it has any; a count also chooses the text's plural form.
struct LocalizedStringResource {
    std::string key;
    std::string table;
    std::vector<std::string> arguments = {};
    std::optional<std::int64_t> pluralCount = std::nullopt;
    bool operator==(const LocalizedStringResource&) const = default;
};

} // namespace platform::foundation
