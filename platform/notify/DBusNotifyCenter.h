#pragma once

#include <memory>
#include <mutex>

#include "platform/notify/NotifyCenter.h"
#include "platform/notify/SessionBus.h"

namespace platform::notify {

// Posts notifications as signals on the session bus (see BusSignal). The bus is reached on the
// first post and kept while it takes signals (one that refuses is let go, and the next post
// connects again); with no bus, or a name that cannot travel on D-Bus, posting does nothing.
class DBusNotifyCenter final : public NotifyCenter {
public:
    void post(std::string_view name) override;

private:
    std::mutex mutex_;
    bool tried_ = false;
    std::unique_ptr<SessionBus> bus_;
};

} // namespace platform::notify
