#pragma once

#include <memory>
#include <mutex>

#include "platform/notify/SessionBus.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace host {

// Reload requests as this host receives them: kept (the host reports and serves them) and sent
// on the session bus, so that a host in another process (a live preview) hears them too.
class HostWidgetCenter final : public platform::widgetkit::RecordingWidgetCenter {
public:
    void reloadTimelines(std::string_view kind) override;

    // Sends on `bus` from now on: a host session shares the connection it listens on, so that it
    // can tell its own requests from those of other processes. Null: no bus.
    void useBus(std::shared_ptr<platform::notify::SessionBus> bus);

private:
    std::mutex mutex_;
    bool tried_ = false;
    std::shared_ptr<platform::notify::SessionBus> bus_;
};

} // namespace host
