#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/EnumTable.h"

namespace platform::store {

using foundation::Data;
using foundation::Date;

// The kinds of value a suite holds, as the platform's property lists do.
enum class ValueType { data, string, boolean, integer, real, date };

inline constexpr foundation::EnumTable valueTypeNames{std::array{
    std::pair{ValueType::data, std::string_view("data")},
    std::pair{ValueType::string, std::string_view("string")},
    std::pair{ValueType::boolean, std::string_view("bool")},
    std::pair{ValueType::integer, std::string_view("integer")},
    std::pair{ValueType::real, std::string_view("real")},
    std::pair{ValueType::date, std::string_view("date")},
}};

// One stored value; the alternatives follow ValueType's order.
using Value = std::variant<Data, std::string, bool, std::int64_t, double, Date>;

inline ValueType typeOf(const Value& value) {
    return static_cast<ValueType>(value.index());
}

// What an atomic update does with the key.
class Change {
public:
    static Change keep() { return Change(Kind::keep, {}); }
    static Change set(Value value) { return Change(Kind::set, std::move(value)); }
    static Change remove() { return Change(Kind::remove, {}); }

    enum class Kind { keep, set, remove };
    Kind kind() const { return kind_; }
    const Value& value() const { return value_; }

private:
    Change(Kind kind, Value value) : kind_(kind), value_(std::move(value)) {}
    Kind kind_;
    Value value_;
};

// A named key-value suite shared between processes, like the platform's UserDefaults opened on
// an app group. A suite that cannot be opened reads as empty and takes no write; no operation
// throws, and each write says whether it landed. Implementations are safe to use from several
// threads.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    [[nodiscard]] virtual std::optional<Value> object(std::string_view key) = 0;
    // Both return whether the suite took the write. A caller that fails softly still looks: it
    // says so, or keeps what it could not write for later.
    [[nodiscard]] virtual bool set(std::string_view key, const Value& value) = 0;
    [[nodiscard]] virtual bool remove(std::string_view key) = 0;

    // Reads and writes inside one transaction: no write by another process or thread lands
    // in between, and either every write of `body` lands or none does.
    class Transaction {
    public:
        [[nodiscard]] virtual std::optional<Value> object(std::string_view key) = 0;
        virtual void set(std::string_view key, const Value& value) = 0;
        virtual void remove(std::string_view key) = 0;

    protected:
        ~Transaction() = default;
    };

    // Runs `body` in one transaction and commits it. Returns false, with nothing written, when
    // the suite cannot be opened (then `body` is not called) or a write fails. An exception from
    // `body` rolls everything back and propagates.
    [[nodiscard]] virtual bool transaction(const std::function<void(Transaction&)>& body) = 0;

    // Reads the key, asks `change` what to do and does it, in one transaction; false as
    // `transaction` says.
    [[nodiscard]] bool update(std::string_view key, const std::function<Change(const std::optional<Value>&)>& change);

    // Every key with its value, sorted by key.
    virtual std::vector<std::pair<std::string, Value>> dictionaryRepresentation() = 0;

    // Typed reads with the platform's conversions.
    [[nodiscard]] std::optional<Data> data(std::string_view key);
    // Reads a data value where it lies, handing its bytes to `read` (they last only for the call):
    // a large value read once is never copied. False when the key holds no data; then what
    // `read` was handed, if anything, does not stand. `read` may be called more than once (the
    // file changed under an earlier reading): the last call is what was stored.
    [[nodiscard]] virtual bool readData(std::string_view key,
                                        const std::function<void(std::span<const std::uint8_t>)>& read);
    [[nodiscard]] std::optional<std::string> string(std::string_view key);
    // The platform's boolean coercion: a boolean as stored, a number when non-zero, a string
    // that reads as yes ("YES", "true", "1", ...); false for anything else or nothing.
    bool boolean(std::string_view key);
};

} // namespace platform::store
