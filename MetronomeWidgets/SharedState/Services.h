#pragma once

#include <string_view>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/intents/MainActor.h"
#include "platform/notify/NotifyCenter.h"
#include "platform/store/StoreLocation.h"
#include "platform/store/UserDefaults.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace metronome {

// The name of the app-group suite shared with the app.
inline constexpr std::string_view appGroupSuiteName = "group.com.brisklet.metronome";

// Where the app-group container is on this system, unless a program is told otherwise.
inline const platform::store::StoreLocation& appGroupLocation() {
    static const platform::store::StoreLocation location{"METRONOME_APP_GROUP_DIR", "metronome/app-groups"};
    return location;
}

// The world as the extension sees it. Everything outside the process reaches the extension
// through here, so that tests and the command line can fix time, store and signals.
struct Services {
    const platform::foundation::Clock& clock;
    // The app-group suite.
    platform::store::UserDefaults& appGroup;
    // System-wide notifications to the app.
    platform::notify::NotifyCenter& notifyCenter;
    // Timeline reload requests to the widget host.
    platform::widgetkit::WidgetCenter& widgetCenter;
    // Where user-interface work and the intents' bridge steps run.
    platform::intents::MainActor& mainActor;
    // The current calendar (time zone and locale), a fresh value on every call.
    const platform::foundation::CalendarSource& calendars;
};

} // namespace metronome
