/*
 * Keeps the suite in a sorted map behind one mutex, which each method holds until it returns. A
 * transaction's body runs under that lock too, so it must use only the Transaction it is handed: a
 * call back into the suite would lock the same mutex twice.
 */
#include "platform/store/MemoryUserDefaults.h"

namespace platform::store {

std::optional<Value> MemoryUserDefaults::object(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool MemoryUserDefaults::set(std::string_view key, const Value& value) {
    std::lock_guard lock(mutex_);
    if (refusesWrites_) return false;
    values_.insert_or_assign(std::string(key), value);
    return true;
}

bool MemoryUserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (refusesWrites_) return false;
    // An absent key is still a success; only refusal gives false.
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return true;
}

bool MemoryUserDefaults::transaction(const std::function<void(Transaction&)>& body) {
    std::lock_guard lock(mutex_);
    // The writes go to a copy, which replaces the values only when `body` returns.
    struct Writes final : Transaction {
        Values values;
        [[nodiscard]] std::optional<Value> object(std::string_view key) override {
            // Looks in the copy, so the body sees its own writes: with 1 stored, after set to 2
            // this gives 2, while values_ still holds 1.
            const auto it = values.find(key);
            if (it == values.end()) return std::nullopt;
            return it->second;
        }
        void set(std::string_view key, const Value& value) override {
            values.insert_or_assign(std::string(key), value);
        }
        void remove(std::string_view key) override {
            if (const auto it = values.find(key); it != values.end()) values.erase(it);
        }
    } writes;
    writes.values = values_;
    // If this throws, the copy is dropped and the lock released.
    body(writes);
    if (refusesWrites_) return false;
    values_ = std::move(writes.values);
    return true;
}

std::vector<std::pair<std::string, Value>> MemoryUserDefaults::dictionaryRepresentation() {
    std::lock_guard lock(mutex_);
    // Copies in key order, unaffected by later writes.
    return {values_.begin(), values_.end()};
}

void MemoryUserDefaults::clear() {
    std::lock_guard lock(mutex_);
    // Empties the suite even while writes are refused.
    values_.clear();
}

void MemoryUserDefaults::refuseWrites(bool refuse) {
    std::lock_guard lock(mutex_);
    refusesWrites_ = refuse;
}

} // namespace platform::store
