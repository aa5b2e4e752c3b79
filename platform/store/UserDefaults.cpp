/*
 * Supplies the parts of a suite that need no storage of their own: typed reads built on the
 * virtual object(), and update() built on the virtual transaction(). Data and string reads accept
 * only a value stored with that type and are otherwise absent, while boolean() converts numbers
 * and text. Nothing is kept here between calls, so each read asks the suite again.
 */
#include "platform/store/UserDefaults.h"

#include <cmath>

namespace platform::store {
namespace {

// The platform's reading of a string as a boolean: leading whitespace skipped, then "Y", "y",
// "T", "t" or a non-zero digit (after an optional sign and leading zeros) means true.
bool stringMeansTrue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i == text.size()) return false;
    // Only this first character counts: "0012abc" is true through its 1, "0.5" is false because
    // the point is what follows the zero.
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace

bool UserDefaults::update(std::string_view key, const std::function<Change(const std::optional<Value>&)>& change) {
    return transaction([&](Transaction& t) {
        // The value is read inside the transaction, so the decision cannot rest on one that
        // another writer has since replaced.
        const Change decision = change(t.object(key));
        switch (decision.kind()) {
        case Change::Kind::keep: break;
        case Change::Kind::set: t.set(key, decision.value()); break;
        case Change::Kind::remove: t.remove(key); break;
        }
    });
}

std::optional<Data> UserDefaults::data(std::string_view key) {
    auto value = object(key);
    if (!value) return std::nullopt;
    if (auto* bytes = std::get_if<Data>(&*value)) return std::move(*bytes);
    return std::nullopt;
}

bool UserDefaults::readData(std::string_view key, const std::function<void(std::span<const std::uint8_t>)>& read) {
    const auto bytes = data(key);
    if (!bytes) return false;
    read(*bytes);
    return true;
}

std::optional<std::string> UserDefaults::string(std::string_view key) {
    auto value = object(key);
    if (!value) return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*value)) return std::move(*text);
    return std::nullopt;
}

bool UserDefaults::boolean(std::string_view key) {
    const auto value = object(key);
    if (!value) return false;
    switch (typeOf(*value)) {
    case ValueType::boolean: return std::get<bool>(*value);
    case ValueType::integer: return std::get<std::int64_t>(*value) != 0;
    case ValueType::real: {
        const double d = std::get<double>(*value);
        // NaN compares unequal to 0, so without its own test it would read as true.
        return !std::isnan(d) && d != 0;
    }
    case ValueType::string: return stringMeansTrue(std::get<std::string>(*value));
    case ValueType::data:
    case ValueType::date: return false;
    }
    return false;
}

} // namespace platform::store
