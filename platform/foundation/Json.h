#pragma once

// Strict JSON coding on nlohmann/json, with the rules of the platform's default coders:
// - a value decodes completely or not at all (every failure throws DecodingError);
// - integers accept integral numbers only ("2.0" is 2, "1.5" fails) and only within 64 bits;
// - a duplicated member keeps its first occurrence; unknown members are ignored;
// - a missing or null optional member is absent;
// - dates are seconds since the reference date, written without a trailing ".0".
//
// Records provide, in their own namespace,
//     void to_json(platform::json::Json&, const T&);
//     void from_json(const platform::json::Decoder&, T&);
// found by argument-dependent lookup. A to_json that can throw (an EncodingError) builds its
// object aside and assigns it last: nlohmann leaks a value whose construction threw half-way.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/JsonNode.h"
#include "platform/foundation/UUID.h"

namespace platform::json {

// Why a value did not decode: an invalid value at its coding path (the error's field);
// `what()` is one line: "<coding path>: <reason>".
class DecodingError : public foundation::Error {
public:
    DecodingError(const std::string& path, const std::string& reason) : Error(Kind::invalidValue, path, reason) {}
    const std::string& path() const { return field(); }
    const std::string& reason() const { return message(); }
};

// A value that cannot be written as JSON (a non-finite date, for example).
class EncodingError : public foundation::Error {
public:
    explicit EncodingError(const std::string& message) : Error(Kind::failed, {}, message) {}
};

class Decoder;

// Parses exactly one JSON text (surrounding whitespace allowed); nesting deeper than 512 levels
// and texts longer than `maxTextSize` are refused. Throws DecodingError when the text is not
// valid JSON.
inline constexpr std::size_t maxTextSize = 4 << 20;
Json parse(std::string_view text);
Json parse(std::span<const std::uint8_t> bytes);
// Parses as parse() does, but each element of the root object's array member `name` is handed to
// `element` as soon as it is read, and none is kept: that member is an empty array in what is
// returned. A long array so costs the memory of one element. (The first occurrence of the member
// only, as a repeated member keeps its first value; a member that is no array stays as it is.)
// In a large text the elements are read by simdjson (platform/foundation/JsonArrayReader.h),
// as this reader would read them: the same elements, the same failures.
Json parseHandingOut(std::string_view text, std::string_view name, const std::function<void(const Decoder&)>& element);

namespace detail {
// How parseHandingOut reads: texts of `fastFrom` bytes or more through the fast reader,
// `window` bytes of the array at a time. Tests and fuzzers make both small.
struct ArrayReading {
    std::size_t fastFrom = 64 << 10;
    std::size_t window = 32 << 10;
};
Json parseHandingOut(std::string_view text, std::string_view name, const std::function<void(const Decoder&)>& element,
                     const ArrayReading& reading);
} // namespace detail

// A short description of a JSON value for error messages: "a string", "1.5", "an object".
std::string describe(const Json& value);

template <class T>
concept Decodable = requires(const Decoder& decoder, T& value) {
    from_json(decoder, value);
};

// A JSON value being decoded: a value of a parsed document, or one the fast array reader handed
// out (JsonNode.h), read alike. It remembers the document's root, so that a failure can name
// the coding path that led to the value; the path is worked out only then, keeping the common
// path free of string building.
class Decoder {
public:
    explicit Decoder(const Json& root) : value_(&root), root_(&root) {}
    Decoder(const Json& value, const Json& root) : value_(&value), root_(&root) {}
    explicit Decoder(const JsonNode& root) : node_(&root), nodeRoot_(&root) {}
    Decoder(const JsonNode& value, const JsonNode& root) : node_(&value), nodeRoot_(&root) {}

    // The value as a document of its own (a repeated member keeps its first value).
    Json toJson() const;
    std::string codingPath() const;

    std::int64_t int64() const;
    double number() const;
    bool boolean() const;
    std::string string() const;
    foundation::UUID uuid() const;
    foundation::Date date() const;

    // Requires an object.
    void expectObject() const;
    // A required member (absent or null fails).
    Decoder member(std::string_view key) const;
    // An optional member: absent when missing or null.
    std::optional<Decoder> optionalMember(std::string_view key) const;
    // The elements of an array.
    std::vector<Decoder> elements() const;
    // The members of an object, in the order of the text.
    std::vector<std::pair<std::string, Decoder>> members() const;

    template <class T>
    T as() const;

    template <class T>
    T decode(std::string_view key) const {
        return member(key).as<T>();
    }
    template <class T>
    std::optional<T> decodeIfPresent(std::string_view key) const {
        if (auto m = optionalMember(key)) return m->as<T>();
        return std::nullopt;
    }

    [[noreturn]] void fail(const std::string& reason) const;

private:
    // One of the two is set: a document's value, or a node.
    const Json* value_ = nullptr;
    const Json* root_ = nullptr;
    const JsonNode* node_ = nullptr;
    const JsonNode* nodeRoot_ = nullptr;

    std::string_view stringView() const;
    std::string describeValue() const;

    // Calls `visit(count, element)` with each element of an array, without gathering them first.
    template <class Visit>
    void forEachElement(Visit&& visit) const;
};

template <class Visit>
void Decoder::forEachElement(Visit&& visit) const {
    if (node_ != nullptr) {
        if (node_->type != JsonNode::Type::array) fail("expected an array, found " + describeValue());
        const JsonNode* item = node_ + 1;
        for (std::uint32_t i = 0; i < node_->count; ++i, item += item->extent) {
            visit(node_->count, Decoder(*item, *nodeRoot_));
        }
        return;
    }
    if (!value_->is_array()) fail("expected an array, found " + describeValue());
    for (const auto& item : *value_) visit(value_->size(), Decoder(item, *root_));
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
} // namespace detail

template <class T>
T Decoder::as() const {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return int64();
    } else if constexpr (std::is_same_v<T, double>) {
        return number();
    } else if constexpr (std::is_same_v<T, bool>) {
        return boolean();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return string();
    } else if constexpr (std::is_same_v<T, foundation::UUID>) {
        return uuid();
    } else if constexpr (std::is_same_v<T, foundation::Date>) {
        return date();
    } else if constexpr (detail::IsVector<T>::value) {
        T result;
        forEachElement([&](std::size_t count, const Decoder& item) {
            if (result.empty()) result.reserve(count);
            result.push_back(item.template as<typename T::value_type>());
        });
        return result;
    } else {
        static_assert(Decodable<T>, "provide from_json(const platform::json::Decoder&, T&) beside T");
        T value{};
        from_json(*this, value);
        return value;
    }
}

// Decodes a whole JSON text; throws DecodingError.
template <class T>
T decode(std::string_view text) {
    const Json root = parse(text);
    return Decoder(root).as<T>();
}

// Decodes a whole JSON text; absent when it does not decode.
template <class T>
[[nodiscard]] std::optional<T> decodeIfValid(std::string_view text) {
    try {
        return decode<T>(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Date as the platform's encoder writes it: a number of seconds since the reference date,
// integral values without a fraction. Throws EncodingError for a non-finite date.
Json encodeDate(foundation::Date date);
Json encodeUUID(const foundation::UUID& uuid);

// Compact UTF-8 text of a value (the form stored and printed); bytes of its strings that are not
// UTF-8 become U+FFFD.
std::string serialize(const Json& value);

} // namespace platform::json
