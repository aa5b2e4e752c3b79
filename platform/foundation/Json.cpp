/*
 * Reads typed values out of parsed JSON and turns dates, UUIDs and whole values back into JSON. A
 * Decoder points at one value, held either in an nlohmann document or in a flat JsonNode list, so
 * the reading methods branch on node_, and both branches have to accept the same input and fail
 * with the same words. Child Decoders carry their parent's root along, and fail() searches down
 * from that root to name the place. Decoders own nothing they point at: the document or the nodes
 * must outlive them.
 */
#include "platform/foundation/Json.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace platform::json {
namespace {

// The coding path from `node` down to `target` ("presets[0].accents[1]"), appended to `path`;
// false when `target` is not inside `node`.
bool findPath(const Json& node, const Json* target, std::string& path) {
    // Compares addresses, not contents, since equal values may occur in several places. This works
    // only while a Decoder refers to the document's own value and not to a copy.
    if (&node == target) return true;
    // One string serves the whole search, so each failed branch is cut back to this length. With
    // "presets" (7 bytes), a miss in "presets[0]" is resized to 7 before "presets[1]" is tried.
    const std::size_t mark = path.size();
    if (node.is_object()) {
        for (const auto& [key, child] : node.items()) {
            if (!path.empty()) path += '.';
            path += key;
            if (findPath(child, target, path)) return true;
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

// The first member named `key` of an object node, as a repeated member keeps its first value;
// null when it has none.
const JsonNode* firstMember(const JsonNode& object, std::string_view key) {
    // Children start right behind their container, and adding an extent jumps over a child with
    // all it holds. In {"a":[1,2],"b":3} the object is node 0, "a" is node 1 with extent 3, and so
    // "b" is node 4.
    const JsonNode* item = &object + 1;
    for (std::uint32_t i = 0; i < object.count; ++i, item += item->extent) {
        // Lengths first: a record's names seldom share one.
        if (item->nameLength == key.size() && std::memcmp(item->name, key.data(), key.size()) == 0) return item;
    }
    return nullptr;
}

// Calls `visit` with each member of an object node whose name no earlier member has.
template <class Visit>
void forEachFirstMember(const JsonNode& object, Visit&& visit) {
    // Objects up to this size are searched directly for a repeated name; larger ones get a set.
    constexpr std::uint32_t directSearchLimit = 16;
    // The views point at the nodes' own name bytes, which outlive this call. The set stays empty
    // for objects that are searched directly.
    std::unordered_set<std::string_view> names;
    const JsonNode* first = &object + 1;
    const JsonNode* item = first;
    for (std::uint32_t i = 0; i < object.count; ++i, item += item->extent) {
        bool repeated = false;
        if (object.count <= directSearchLimit) {
            // Walks the members before this one, at most 15 of them, and stops at the first match.
            // Like the set, it leaves the first of several equal names to be visited.
            for (const JsonNode* earlier = first; earlier != item && !repeated; earlier += earlier->extent) {
                repeated = earlier->memberName() == item->memberName();
            }
        } else {
            repeated = !names.insert(item->memberName()).second;
        }
        if (!repeated) visit(*item);
    }
}

// The coding path from `node` down to `target`, appended to `path`; false when `target` is not
// inside `node`.
bool findNodePath(const JsonNode& node, const JsonNode* target, std::string& path) {
    if (&node == target) return true;
    // A value's nodes are contiguous, so a range check on the address tells whether the target
    // lies inside, without visiting the nodes below.
    if (!node.isContainer() || target < &node || target >= &node + node.extent) return false;
    const JsonNode* item = &node + 1;
    for (std::uint32_t i = 0; i < node.count; ++i, item += item->extent) {
        if (target < item || target >= item + item->extent) continue;
        if (node.type == JsonNode::Type::object) {
            if (!path.empty()) path += '.';
            path += item->memberName();
        } else {
            path += '[' + std::to_string(i) + ']';
        }
        // Sibling ranges do not overlap, so no other child can hold the target. That is why
        // nothing is cut back from the path here, unlike in findPath.
        return findNodePath(*item, target, path);
    }
    return false;
}

// Copies a node and all below it into a document that no longer depends on the reader's buffers.
// The type decides which union member is read, and numbers keep their kind, so that a Decoder on
// the copy applies the same integer rules.
Json nodeJson(const JsonNode& node) {
    switch (node.type) {
    case JsonNode::Type::null: return Json(nullptr);
    case JsonNode::Type::boolean: return Json(node.boolean);
    case JsonNode::Type::integer: return Json(node.integer);
    case JsonNode::Type::unsignedInteger: return Json(node.unsignedInteger);
    case JsonNode::Type::floating: return Json(node.floating);
    case JsonNode::Type::string: return Json(std::string(node.string()));
    case JsonNode::Type::array: {
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        items.reserve(node.count);
        const JsonNode* item = &node + 1;
        for (std::uint32_t i = 0; i < node.count; ++i, item += item->extent) items.push_back(nodeJson(*item));
        return result;
    }
    case JsonNode::Type::object: {
        Json result = Json::object();
        auto& members = result.get_ref<Json::object_t&>();
        // emplace_back appends straight to the object's underlying vector with no look at the
        // names already there, so repeated names have to be filtered out before.
        forEachFirstMember(
            node, [&](const JsonNode& item) { members.emplace_back(std::string(item.memberName()), nodeJson(item)); });
        return result;
    }
    }
    return Json();
}

// Containers and strings are answered directly, because converting them would copy their whole
// content just for a message. What is left are single scalars.
std::string describeNode(const JsonNode& node) {
    switch (node.type) {
    case JsonNode::Type::object: return "an object";
    case JsonNode::Type::array: return "an array";
    case JsonNode::Type::string: return "a string";
    default: return describe(nodeJson(node));
    }
}

} // namespace

Json parse(std::span<const std::uint8_t> bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Only numbers show their content; strings and containers are named by kind, which keeps messages
// short.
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
        // 29 characters and three dots make 32, so a shortened number is never longer than one
        // left whole.
        if (text.size() > 32) text = text.substr(0, 29) + "...";
        return text;
    }
    default: return "an unsupported value";
    }
}

// The path is empty when the value is the root itself.
std::string Decoder::codingPath() const {
    std::string path;
    if (node_ != nullptr) {
        findNodePath(*nodeRoot_, node_, path);
    } else {
        findPath(*root_, value_, path);
    }
    return path;
}

void Decoder::fail(const std::string& reason) const {
    throw DecodingError(codingPath(), reason);
}

std::string Decoder::describeValue() const {
    return node_ != nullptr ? describeNode(*node_) : describe(*value_);
}

Json Decoder::toJson() const {
    return node_ != nullptr ? nodeJson(*node_) : *value_;
}

// The stored kind depends on how the number was written, so all three kinds are accepted when the
// value is integral and in range.
std::int64_t Decoder::int64() const {
    // 2^63 is exactly representable; the valid range of a double is [-2^63, 2^63).
    const auto ofUnsigned = [&](std::uint64_t u) {
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            fail("the number " + describeValue() + " does not fit in a 64-bit integer");
        }
        return static_cast<std::int64_t>(u);
    };
    const auto ofDouble = [&](double d) {
        // 2.0 gives 2, 1.5 is "expected an integer", and 1e30 is integral but "does not fit".
        // Infinity equals its own trunc, hence the finite check, and the range is tested before
        // the cast because casting a double outside it is undefined.
        if (std::isfinite(d) && d == std::trunc(d)) {
            if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<std::int64_t>(d);
            fail("the number " + describeValue() + " does not fit in a 64-bit integer");
        }
        fail("expected an integer, found " + describeValue());
    };
    if (node_ != nullptr) {
        switch (node_->type) {
        case JsonNode::Type::integer: return node_->integer;
        case JsonNode::Type::unsignedInteger: return ofUnsigned(node_->unsignedInteger);
        case JsonNode::Type::floating: return ofDouble(node_->floating);
        default: fail("expected an integer, found " + describeValue());
        }
    }
    const Json& v = *value_;
    // Must come before the next test: nlohmann's is_number_integer() is true for unsigned numbers
    // too, and reading one above INT64_MAX as signed would skip the range check.
    if (v.is_number_unsigned()) return ofUnsigned(v.get<std::uint64_t>());
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return ofDouble(v.get<double>());
    fail("expected an integer, found " + describeValue());
}

// Integers beyond 2^53 are rounded rather than refused: 9007199254740993 reads as
// 9007199254740992.
double Decoder::number() const {
    if (node_ != nullptr) {
        switch (node_->type) {
        case JsonNode::Type::floating: return node_->floating;
        case JsonNode::Type::unsignedInteger: return static_cast<double>(node_->unsignedInteger);
        case JsonNode::Type::integer: return static_cast<double>(node_->integer);
        default: fail("expected a number, found " + describeValue());
        }
    }
    const Json& v = *value_;
    if (v.is_number_float()) return v.get<double>();
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    fail("expected a number, found " + describeValue());
}

bool Decoder::boolean() const {
    if (node_ != nullptr) {
        if (node_->type != JsonNode::Type::boolean) fail("expected a boolean, found " + describeValue());
        return node_->boolean;
    }
    if (!value_->is_boolean()) fail("expected a boolean, found " + describeValue());
    return value_->get<bool>();
}

// The view points into the document or the reader's buffer and is valid only as long as that is;
// string() makes the copy to keep.
std::string_view Decoder::stringView() const {
    if (node_ != nullptr) {
        if (node_->type != JsonNode::Type::string) fail("expected a string, found " + describeValue());
        return node_->string();
    }
    if (!value_->is_string()) fail("expected a string, found " + describeValue());
    return value_->get_ref<const std::string&>();
}

std::string Decoder::string() const {
    return std::string(stringView());
}

// A value that is no string already fails in stringView(), with the message for a wrong type.
foundation::UUID Decoder::uuid() const {
    auto parsed = foundation::UUID::parse(stringView());
    if (!parsed) fail("attempted to decode a UUID from invalid UUID string");
    return *parsed;
}

foundation::Date Decoder::date() const {
    return foundation::Date(number());
}

void Decoder::expectObject() const {
    const bool isObject = node_ != nullptr ? node_->type == JsonNode::Type::object : value_->is_object();
    if (!isObject) fail("expected an object, found " + describeValue());
}

Decoder Decoder::member(std::string_view key) const {
    if (node_ != nullptr) {
        if (node_->type != JsonNode::Type::object) fail("expected an object, found " + describeValue());
        const JsonNode* item = firstMember(*node_, key);
        if (item == nullptr) fail("no value for the key \"" + std::string(key) + "\"");
        Decoder child(*item, *nodeRoot_);
        // Fails on the child, so the path names the null member itself. For {"a":{"b":null}} that
        // is "a.b", while a missing "b" fails on the parent, with the path "a".
        if (item->type == JsonNode::Type::null) child.fail("expected a value, found null");
        return child;
    }
    expectObject();
    const auto it = value_->find(key);
    if (it == value_->end()) fail("no value for the key \"" + std::string(key) + "\"");
    // Refers to the value in place, as findPath later looks for this very address.
    Decoder child(*it, *root_);
    if (it->is_null()) child.fail("expected a value, found null");
    return child;
}

// Only the member is optional: a value that is not an object still fails. As the first occurrence
// counts, {"a":null,"a":1} has no "a" when read from nodes.
std::optional<Decoder> Decoder::optionalMember(std::string_view key) const {
    expectObject();
    if (node_ != nullptr) {
        const JsonNode* item = firstMember(*node_, key);
        if (item == nullptr || item->type == JsonNode::Type::null) return std::nullopt;
        return Decoder(*item, *nodeRoot_);
    }
    const auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) return std::nullopt;
    return Decoder(*it, *root_);
}

std::vector<Decoder> Decoder::elements() const {
    std::vector<Decoder> result;
    forEachElement([&](std::size_t count, const Decoder& item) {
        // The count comes with each element, and the result is empty only at the first, so space
        // is reserved once. An empty array never gets here.
        if (result.empty()) result.reserve(count);
        result.push_back(item);
    });
    return result;
}

std::vector<std::pair<std::string, Decoder>> Decoder::members() const {
    expectObject();
    std::vector<std::pair<std::string, Decoder>> result;
    if (node_ != nullptr) {
        forEachFirstMember(*node_, [&](const JsonNode& item) {
            result.emplace_back(std::string(item.memberName()), Decoder(item, *nodeRoot_));
        });
        return result;
    }
    result.reserve(value_->size());
    // Names are copied into the result, but the Decoders still point into the document.
    for (const auto& [key, item] : value_->items()) result.emplace_back(key, Decoder(item, *root_));
    return result;
}

Json encodeDate(foundation::Date date) {
    const double seconds = date.timeIntervalSinceReferenceDate();
    // nlohmann would write such a number as null, which would then read back as a missing date.
    if (!std::isfinite(seconds)) throw EncodingError("a date that is not finite cannot be written as JSON");
    // The platform writes a double's shortest text and drops a trailing ".0"; below 2^53 that
    // text of an integral value is the plain integer, above it the exponent form remains.
    if (seconds == std::trunc(seconds) && std::fabs(seconds) < 9007199254740992.0) {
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
