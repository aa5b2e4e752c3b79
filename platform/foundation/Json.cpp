#include "platform/foundation/Json.h"

#include <cmath>
#include <unordered_set>

namespace platform::json {
namespace {

constexpr std::size_t maxDepth = 512;

std::string joinPath(const std::string& base, std::string_view key) {
    if (base.empty()) return std::string(key);
    std::string path = base;
    path += '.';
    path += key;
    return path;
}

std::string indexPath(const std::string& base, std::size_t index) {
    return base + "[" + std::to_string(index) + "]";
}

// Builds the document from parser events. Unlike nlohmann's own builder (last duplicate wins),
// a repeated member name keeps its first value, as the platform's decoder does.
class FirstWinsBuilder final : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t& literal) override {
        // An integer literal reaches here only when it overflows 64 bits, and must then fail as
        // an integer. The one such literal whose double is in range is a negative one just
        // below -2^63 that rounds to -2^63: keep it out of range by one step.
        if (value == -9223372036854775808.0 && literal.find_first_of(".eE") == string_t::npos) {
            value = std::nextafter(value, -INFINITY);
        }
        return add(Json(value));
    }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (skipDepth_ > 0) return true;
        auto& seen = keys_.back();
        skipNext_ = !seen.insert(name).second;
        pendingKey_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<Json*> stack_;
    std::vector<std::unordered_set<std::string>> keys_;
    std::string pendingKey_;
    bool skipNext_ = false;
    std::size_t skipDepth_ = 0;

    // Places a value in its parent; nullptr when the value belongs to a skipped duplicate.
    Json* place(Json value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        if (skipNext_) {
            skipNext_ = false;
            return nullptr;
        }
        auto [it, inserted] = parent.emplace(pendingKey_, std::move(value));
        return &it.value();
    }

    bool add(Json value) {
        if (skipDepth_ > 0) return true;
        place(std::move(value));
        return true;
    }

    bool open(Json container) {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        if (stack_.size() >= maxDepth) return false;
        const bool isObject = container.is_object();
        Json* placed = place(std::move(container));
        if (placed == nullptr) {
            skipDepth_ = 1;
            return true;
        }
        stack_.push_back(placed);
        if (isObject) keys_.emplace_back();
        return true;
    }

    bool close() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        if (stack_.back()->is_object()) keys_.pop_back();
        stack_.pop_back();
        return true;
    }
};

} // namespace

DecodingError::DecodingError(const std::string& path, const std::string& reason)
    : std::runtime_error(path.empty() ? reason : path + ": " + reason), path_(path), reason_(reason) {}

Json parse(std::string_view text) {
    FirstWinsBuilder builder;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    if (!ok) throw DecodingError({}, "the data is not valid JSON");
    return std::move(builder.root);
}

Json parse(std::span<const std::uint8_t> bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string describe(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        std::string text = value.dump();
        if (text.size() > 32) text = text.substr(0, 29) + "...";
        return text;
    }
    default:
        return "an unsupported value";
    }
}

void Decoder::fail(const std::string& reason) const { throw DecodingError(path_, reason); }

std::int64_t Decoder::int64() const {
    const Json& v = *value_;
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

foundation::Date Decoder::date() const { return foundation::Date(number()); }

void Decoder::expectObject() const {
    if (!value_->is_object()) fail("expected an object, found " + describe(*value_));
}

Decoder Decoder::member(std::string_view key) const {
    expectObject();
    const auto it = value_->find(key);
    if (it == value_->end()) fail("no value for the key \"" + std::string(key) + "\"");
    Decoder child(*it, joinPath(path_, key));
    if (it->is_null()) child.fail("expected a value, found null");
    return child;
}

std::optional<Decoder> Decoder::optionalMember(std::string_view key) const {
    expectObject();
    const auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) return std::nullopt;
    return Decoder(*it, joinPath(path_, key));
}

std::vector<Decoder> Decoder::elements() const {
    if (!value_->is_array()) fail("expected an array, found " + describe(*value_));
    std::vector<Decoder> result;
    result.reserve(value_->size());
    std::size_t index = 0;
    for (const auto& item : *value_) result.emplace_back(item, indexPath(path_, index++));
    return result;
}

std::vector<std::pair<std::string, Decoder>> Decoder::members() const {
    expectObject();
    std::vector<std::pair<std::string, Decoder>> result;
    result.reserve(value_->size());
    for (const auto& [key, item] : value_->items()) result.emplace_back(key, Decoder(item, joinPath(path_, key)));
    return result;
}

Json encodeDate(foundation::Date date) {
    const double seconds = date.timeIntervalSinceReferenceDate();
    if (!std::isfinite(seconds)) throw EncodingError("a date that is not finite cannot be written as JSON");
    // The platform writes a double's shortest text and drops a trailing ".0"; below 2^53 that
    // text of an integral value is the plain integer, above it the exponent form remains.
    if (seconds == std::trunc(seconds) && std::fabs(seconds) < 9007199254740992.0) {
        return Json(static_cast<std::int64_t>(seconds));
    }
    return Json(seconds);
}

Json encodeUUID(const foundation::UUID& uuid) { return Json(uuid.uuidString()); }

std::string serialize(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::strict); }

} // namespace platform::json
