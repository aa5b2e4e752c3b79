#pragma once

#include "platform/notify/NotificationName.h"

namespace platform::widgetkit {

// How a request to reload the timelines of a kind travels between processes on the session bus:
// the signal's one argument is the kind. The host hears it; the app and the extension send it.
inline const notify::BusSignal& reloadTimelinesSignal() {
    static const notify::BusSignal signal{"/com/brisklet/metronome/WidgetHost", "com.brisklet.metronome.WidgetHost",
                                          "ReloadTimelines"};
    return signal;
}

} // namespace platform::widgetkit
