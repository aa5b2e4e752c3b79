#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::widgetkit {

// The extension's way to ask the host for new timelines of a kind. The host carries the
// request out later and asynchronously; asking never fails.
class WidgetCenter {
public:
    virtual ~WidgetCenter() = default;
    virtual void reloadTimelines(std::string_view kind) = 0;
};

// Keeps the kinds asked for, in order: for tests, and for a host that reports them.
class RecordingWidgetCenter : public WidgetCenter {
public:
    void reloadTimelines(std::string_view kind) override {
        std::lock_guard lock(mutex_);
        kinds_.emplace_back(kind);
    }
    std::vector<std::string> reloadedKinds() const {
        std::lock_guard lock(mutex_);
        return kinds_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> kinds_;
};

} // namespace platform::widgetkit
