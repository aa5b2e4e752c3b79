#pragma once

#include <memory>

#include "MetronomeWidgets/SharedState/Services.h"
#include "host/HostWidgetCenter.h"
#include "platform/cli/CommandLine.h"
#include "platform/intents/MainActor.h"
#include "platform/notify/DBusNotifyCenter.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace host {

// The world the host gives the extension: the clock of --now, the calendar of --time-zone and
// --locale, the app group of --store, the session bus, its own reload handling and a main actor.
// Nothing connects or loads before it is used.
class HostEnvironment {
public:
    // With a `clock`, the environment runs on it instead of the clock of --now.
    explicit HostEnvironment(const platform::cli::GlobalOptions& options,
                             std::unique_ptr<platform::foundation::Clock> clock = nullptr);

    const metronome::Services& services() const { return services_; }
    HostWidgetCenter& widgetCenter() { return widgetCenter_; }
    platform::store::SQLiteUserDefaults& suite() { return suite_; }

private:
    std::unique_ptr<platform::foundation::Clock> clock_;
    std::unique_ptr<platform::foundation::CalendarSource> calendars_;
    platform::store::SQLiteUserDefaults suite_;
    platform::notify::DBusNotifyCenter notifyCenter_;
    HostWidgetCenter widgetCenter_;
    platform::intents::MainActor mainActor_;
    metronome::Services services_;
};

} // namespace host
