#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/store/UserDefaults.h"

namespace platform::store {

// A suite held in this process's memory: the suite's behaviour without a database file, for the
// extension's tests, the fuzz targets and the benchmarks. Every write lands.
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<Value> object(std::string_view key) override;
    bool set(std::string_view key, const Value& value) override;
    bool remove(std::string_view key) override;
    bool transaction(const std::function<void(Transaction&)>& body) override;
    std::vector<std::pair<std::string, Value>> dictionaryRepresentation() override;
    void clear();

private:
    using Values = std::map<std::string, Value, std::less<>>;
    std::mutex mutex_;
    Values values_;
};

} // namespace platform::store
