#include "platform/notify/DBusNotifyCenter.h"

namespace platform::notify {

void DBusNotifyCenter::post(std::string_view name) {
    const auto signal = busSignal(name);
    if (!signal) return;
    std::lock_guard lock(mutex_);
    if (!tried_) {
        tried_ = true;
        bus_ = SessionBus::connect();
    }
    // A connection that refuses a signal is gone: the next post connects afresh, so a bus that
    // came back hears it.
    if (bus_ && !bus_->emit(*signal)) {
        bus_.reset();
        tried_ = false;
    }
}

} // namespace platform::notify
