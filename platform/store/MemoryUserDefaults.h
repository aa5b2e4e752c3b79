#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/store/UserDefaults.h"

namespace platform::store {

// A suite held in this process's memory: the suite's behaviour without a database file, for the
// extension's tests, the fuzz targets and the benchmarks. Every write lands, unless told to refuse.
class MemoryUserDefaults final : public UserDefaults {
public:
    [[nodiscard]] std::optional<Value> object(std::string_view key) override;
    [[nodiscard]] bool set(std::string_view key, const Value& value) override;
    [[nodiscard]] bool remove(std::string_view key) override;
    [[nodiscard]] bool transaction(const std::function<void(Transaction&)>& body) override;
    std::vector<std::pair<std::string, Value>> dictionaryRepresentation() override;
    void clear();
    // From now on (until told otherwise) it reads as before but takes no write, as a suite on a
    // full disk: `set` and `remove` change nothing, a transaction's body runs on what is stored but
    // what it writes is dropped, and each says it failed.
    void refuseWrites(bool refuse);

private:
    using Values = std::map<std::string, Value, std::less<>>;
    std::mutex mutex_;
    Values values_;
    bool refusesWrites_ = false;
};

} // namespace platform::store
