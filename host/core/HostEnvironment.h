#pragma once

#include <filesystem>
#include <memory>

#include "MetronomeWidgets/SharedState/Services.h"
#include "host/core/HostWidgetCenter.h"
#include "platform/intents/MainActor.h"
#include "platform/notify/DBusNotifyCenter.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace host {

// The world the host gives the extension: a clock, a calendar, the app group in `storeDirectory`,
// the session bus, its own reload handling and a main actor. Nothing connects or loads before it
// is used.
class HostEnvironment {
public:
    HostEnvironment(const std::filesystem::path& storeDirectory, std::unique_ptr<platform::foundation::Clock> clock,
                    std::unique_ptr<platform::foundation::CalendarSource> calendars);

    const metronome::Services& services() const { return services_; }
    HostWidgetCenter& widgetCenter() { return widgetCenter_; }
    platform::store::SQLiteUserDefaults& suite() { return suite_; }
    const std::filesystem::path& storeDirectory() const { return storeDirectory_; }

private:
    std::filesystem::path storeDirectory_;
    std::unique_ptr<platform::foundation::Clock> clock_;
    std::unique_ptr<platform::foundation::CalendarSource> calendars_;
    platform::store::SQLiteUserDefaults suite_;
    platform::notify::DBusNotifyCenter notifyCenter_;
    HostWidgetCenter widgetCenter_;
    platform::intents::MainActor mainActor_;
    metronome::Services services_;
};

} // namespace host
