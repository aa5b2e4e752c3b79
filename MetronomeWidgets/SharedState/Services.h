#pragma once

#include <string_view>

#include "platform/foundation/Clock.h"
#include "platform/store/UserDefaults.h"

namespace metronome {

// The name of the app-group suite shared with the app.
inline constexpr std::string_view appGroupSuiteName = "group.com.brisklet.metronome";

// The world as the extension sees it. Everything outside the process reaches the extension
// through here, so that tests and the command line can fix time and store.
struct Services {
    const platform::foundation::Clock& clock;
    // The app-group suite.
    platform::store::UserDefaults& appGroup;
};

} // namespace metronome
