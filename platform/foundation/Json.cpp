/*
 * Turns parsed JSON values into C++ values, and writes dates, UUIDs and whole values back as JSON.
 * A Decoder is a pair of pointers, to a value and to its document's root, so the document must
 * outlive the decoders made from it. Member and element lookups hand out child decoders that share
 * the root, and the scalar readers check the type before they convert. A mismatch ends in fail(),
 * which only then searches from the root for the value's path and throws.
 */
#include "platform/foundation/Json.h"

#include <cmath>

namespace platform::json {
namespace {

// The coding path from `node` down to `target` ("presets[0].accents[1]"), appended to `path`;
// false when `target` is not inside `node`.
bool findPath(const Json& node, const Json* target, std::string& path) {
    // Identity is by address, so two equal values in one document are told apart.
    if (&node == target) return true;
    const std::size_t mark = path.size();
    if (node.is_object()) {
        for (const auto& [key, child] : node.items()) {
            if (!path.empty()) path += '.';
            path += key;
            if (findPath(child, target, path)) return true;
            // Takes back the separator and key of a branch that did not hold the target, so the
            // next sibling starts from the same prefix.
            path.resize(mark);
        }
    } else if (node.is_array()) {
        std::size_t index = 0;
        for (const auto& child : node) {
            path += '[' + std::to_string(index++) + ']';
            if (findPath(child, target, path)) return true;
            path.resize(mark);
        }
    }
    return false;
}

} // namespace

Json parse(std::span<const std::uint8_t> bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string describe(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        std::string text = value.dump();
        // Only numbers are quoted, in 32 characters at most: a longer text keeps its first 29 and
        // gets three dots.
        if (text.size() > 32) text = text.substr(0, 29) + "...";
        return text;
    }
    default: return "an unsupported value";
    }
}

std::string Decoder::codingPath() const {
    std::string path;
    findPath(*root_, value_, path);
    return path;
}

void Decoder::fail(const std::string& reason) const {
    throw DecodingError(codingPath(), reason);
}

std::int64_t Decoder::int64() const {
    const Json& v = *value_;
    // nlohmann counts unsigned values as integers too, so they are excluded here and checked
    // against INT64_MAX below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
        fail("the number " + describe(v) + " does not fit in a 64-bit integer");
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is exactly representable; the valid range is [-2^63, 2^63).
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
        // A whole number out of range, such as 1e19, gets its own message; 1.5 falls through to
        // the next one.
        if (std::isfinite(d) && d == std::trunc(d)) {
            fail("the number " + describe(v) + " does not fit in a 64-bit integer");
        }
        fail("expected an integer, found " + describe(v));
    }
    fail("expected an integer, found " + describe(v));
}

double Decoder::number() const {
    const Json& v = *value_;
    if (v.is_number_float()) return v.get<double>();
    // Unsigned is tested before integer, which also holds for it: read as int64, a value above
    // INT64_MAX would turn negative.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    fail("expected a number, found " + describe(v));
}

bool Decoder::boolean() const {
    if (!value_->is_boolean()) fail("expected a boolean, found " + describe(*value_));
    return value_->get<bool>();
}

std::string Decoder::string() const {
    if (!value_->is_string()) fail("expected a string, found " + describe(*value_));
    return value_->get<std::string>();
}

foundation::UUID Decoder::uuid() const {
    auto parsed = foundation::UUID::parse(string());
    if (!parsed) fail("attempted to decode a UUID from invalid UUID string");
    return *parsed;
}

foundation::Date Decoder::date() const {
    return foundation::Date(number());
}

void Decoder::expectObject() const {
    if (!value_->is_object()) fail("expected an object, found " + describe(*value_));
}

Decoder Decoder::member(std::string_view key) const {
    expectObject();
    const auto it = value_->find(key);
    if (it == value_->end()) fail("no value for the key \"" + std::string(key) + "\"");
    // The child exists before the null check so that the error names the member's path, "a.b"; a
    // missing key has no node and is reported at the object, "a".
    Decoder child(*it, *root_);
    if (it->is_null()) child.fail("expected a value, found null");
    return child;
}

std::optional<Decoder> Decoder::optionalMember(std::string_view key) const {
    expectObject();
    const auto it = value_->find(key);
    // Only absence and null are excused: a value of the wrong type still fails when the returned
    // decoder reads it.
    if (it == value_->end() || it->is_null()) return std::nullopt;
    return Decoder(*it, *root_);
}

std::vector<Decoder> Decoder::elements() const {
    if (!value_->is_array()) fail("expected an array, found " + describe(*value_));
    std::vector<Decoder> result;
    result.reserve(value_->size());
    // Null elements are let through here, unlike in member(), and fail once read as a number,
    // string or other type.
    for (const auto& item : *value_) result.push_back(Decoder(item, *root_));
    return result;
}

std::vector<std::pair<std::string, Decoder>> Decoder::members() const {
    expectObject();
    std::vector<std::pair<std::string, Decoder>> result;
    result.reserve(value_->size());
    for (const auto& [key, item] : value_->items()) result.emplace_back(key, Decoder(item, *root_));
    return result;
}

Json encodeDate(foundation::Date date) {
    const double seconds = date.timeIntervalSinceReferenceDate();
    // nlohmann would write NaN or infinity as null, and the date would be lost silently.
    if (!std::isfinite(seconds)) throw EncodingError("a date that is not finite cannot be written as JSON");
    // The platform writes a double's shortest text and drops a trailing ".0"; below 2^53 that
    // text of an integral value is the plain integer, above it the exponent form remains.
    if (seconds == std::trunc(seconds) && std::fabs(seconds) < 9007199254740992.0) {
        // 12.0 is written as 12, while 12.5 goes on as a double.
        return Json(static_cast<std::int64_t>(seconds));
    }
    return Json(seconds);
}

Json encodeUUID(const foundation::UUID& uuid) {
    return Json(uuid.uuidString());
}

std::string serialize(const Json& value) {
    // Text from outside (an argument, a stored string) may not be UTF-8: such bytes are written
    // as U+FFFD rather than failing the whole output.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace platform::json
