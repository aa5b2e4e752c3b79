/*
 * Records each reload request and, when there is a session bus, also emits it there as a signal.
 */
#include "host/HostWidgetCenter.h"

namespace host {

const platform::notify::BusSignal& HostWidgetCenter::reloadSignal() {
    static const platform::notify::BusSignal signal{"/com/brisklet/metronome/WidgetHost",
                                                    "com.brisklet.metronome.WidgetHost", "ReloadTimelines"};
    return signal;
}

void HostWidgetCenter::reloadTimelines(std::string_view kind) {
    RecordingWidgetCenter::reloadTimelines(kind);
    std::lock_guard lock(mutex_);
    // One attempt only: after a failed connect, or after useBus(nullptr), later requests are
    // recorded but not sent.
    if (!tried_) {
        tried_ = true;
        bus_ = platform::notify::SessionBus::connect();
    }
    if (bus_) bus_->emit(reloadSignal(), std::string(kind));
}

void HostWidgetCenter::useBus(std::shared_ptr<platform::notify::SessionBus> bus) {
    std::lock_guard lock(mutex_);
    tried_ = true;
    bus_ = std::move(bus);
}

} // namespace host
