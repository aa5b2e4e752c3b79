#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::notify {

// A system-wide, payload-free broadcast by name, like the platform's Darwin notify center.
// Posting never fails from the caller's point of view.
class NotifyCenter {
public:
    virtual ~NotifyCenter() = default;
    virtual void post(std::string_view name) = 0;
};

// Keeps what was posted, for tests.
class RecordingNotifyCenter final : public NotifyCenter {
public:
    void post(std::string_view name) override {
        std::lock_guard lock(mutex_);
        posted_.emplace_back(name);
    }
    std::vector<std::string> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> posted_;
};

} // namespace platform::notify
