#pragma once

// Where the app stand-in takes calls from the host on the session bus: a URL to open
// ("OpenURL", the URL), and an intent the host performed ("PerformIntent", its type: the Live
// Activity's button runs in the app's process; other intents leave requests the app then takes).
namespace app::bus {

inline constexpr const char* name = "com.brisklet.metronome.App";
inline constexpr const char* objectPath = "/com/brisklet/metronome/App";
inline constexpr const char* interface = "com.brisklet.metronome.App";
inline constexpr const char* openURL = "OpenURL";
inline constexpr const char* performIntent = "PerformIntent";

} // namespace app::bus
