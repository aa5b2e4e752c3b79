#include "host/core/HostWidgetCenter.h"

#include "MetronomeWidgets/SharedState/SystemChannels.h"

namespace host {

void HostWidgetCenter::reloadTimelines(std::string_view kind) {
    RecordingWidgetCenter::reloadTimelines(kind);
    std::lock_guard lock(mutex_);
    if (!tried_) {
        tried_ = true;
        bus_ = platform::notify::SessionBus::connect();
    }
    // Asking never fails (WidgetCenter): the kinds are recorded above, and a host that does not
    // hear the signal reloads at its timeline's next moment.
    if (bus_) (void)bus_->emit(metronome::reloadTimelinesSignal(), std::string(kind));
}

void HostWidgetCenter::useBus(std::shared_ptr<platform::notify::SessionBus> bus) {
    std::lock_guard lock(mutex_);
    // Set even for a null bus, so no later reload connects.
    tried_ = true;
    bus_ = std::move(bus);
}

} // namespace host
