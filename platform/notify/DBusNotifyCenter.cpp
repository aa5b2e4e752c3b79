/*
 * Emits each convertible name as a bus signal; tried_ makes the first connection attempt the only
 * one.
 */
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
    if (bus_) bus_->emit(*signal);
}

} // namespace platform::notify
