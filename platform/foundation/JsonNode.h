#pragma once

// A JSON value as the fast array reader hands it out: the nodes of one value in a flat list, in
// the order of the text, each container followed by what it holds. Nothing is owned: the nodes,
// their names and their strings live in the reader's buffers, only for the call they are handed
// to. A Decoder reads them as it reads a document (platform/foundation/Json.h).

#include <cstdint>
#include <string_view>

namespace platform::json {

struct JsonNode {
    enum class Type : std::uint8_t { null, boolean, integer, unsignedInteger, floating, string, array, object };

    Type type = Type::null;
    // The nodes of this value, itself included: the next one after it is `this + extent`.
    std::uint32_t extent = 1;
    // What a container holds, its elements or members (each of a repeated name counted); a
    // string's length in bytes.
    std::uint32_t count = 0;
    // The length of `name`.
    std::uint32_t nameLength = 0;
    // The member name of this value in its object; null elsewhere.
    const char* name = nullptr;
    // A string's bytes.
    const char* text = nullptr;
    // The one the type names.
    union {
        bool boolean;
        std::int64_t integer = 0;
        std::uint64_t unsignedInteger;
        double floating;
    };

    std::string_view memberName() const { return {name, nameLength}; }
    std::string_view string() const { return {text, count}; }
    bool isContainer() const { return type == Type::array || type == Type::object; }
};

} // namespace platform::json
