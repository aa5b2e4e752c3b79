#pragma once

#include <filesystem>

#include "platform/notify/NotificationName.h"
#include "platform/store/StoreLocation.h"

namespace metronome {

// Where this app, its widgets and the system meet outside the app group, on this system.

// A request to reload the timelines of a kind, as it travels to the widget host on the session
// bus; its one argument is the kind.
inline const platform::notify::BusSignal& reloadTimelinesSignal() {
    static const platform::notify::BusSignal signal{"/com/brisklet/metronome/WidgetHost",
                                                    "com.brisklet.metronome.WidgetHost", "ReloadTimelines"};
    return signal;
}

// Where the system keeps the app's Live Activities: $METRONOME_STATE_DIR, else
// $XDG_STATE_HOME/metronome-widgets (or ~/.local/state/metronome-widgets).
inline const platform::store::StoreLocation& activityStateLocation() {
    static const platform::store::StoreLocation location{"METRONOME_STATE_DIR", "metronome-widgets", "XDG_STATE_HOME",
                                                         ".local/state"};
    return location;
}

inline std::filesystem::path activityStoreFile() {
    return platform::store::storeDirectory(std::nullopt, activityStateLocation()) / "activities.sqlite";
}

// Every change to the app's activities is announced with this signal; its argument is the id.
inline const platform::notify::BusSignal& activitiesChangedSignal() {
    static const platform::notify::BusSignal signal{"/com/brisklet/metronome/Activities",
                                                    "com.brisklet.metronome.Activities", "Changed"};
    return signal;
}

// Where the app takes calls from the system on the session bus: a URL to open ("OpenURL", the
// URL), and an intent the system performed ("PerformIntent", its type: the Live Activity's button
// runs in the app's process; other intents leave requests the app then takes).
namespace appBus {

inline constexpr const char* name = "com.brisklet.metronome.App";
inline constexpr const char* objectPath = "/com/brisklet/metronome/App";
inline constexpr const char* interface = "com.brisklet.metronome.App";
inline constexpr const char* openURL = "OpenURL";
inline constexpr const char* performIntent = "PerformIntent";

} // namespace appBus

} // namespace metronome
