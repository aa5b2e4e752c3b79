#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "host/core/TapHandling.h"
#include "platform/notify/SessionBus.h"

namespace host {

// How long the host waits for the app to take what it hands over, launching included.
inline constexpr std::chrono::milliseconds appPatience{1000};

// Hands an intent the system runs in the app's process to the app on `bus` (null: there is no
// bus), for the app-group store in `store`; the bus launches the app when none runs.
AppHandOver handIntentToApp(platform::notify::SessionBus* bus, const platform::ui::IntentAction& intent,
                            const std::filesystem::path& store);
// The same without waiting: `done` gets what became of it inside a later dispatch of `bus` (at
// once when there is no bus, or the call cannot be sent).
void handIntentToAppLater(platform::notify::SessionBus* bus, const platform::ui::IntentAction& intent,
                          const std::filesystem::path& store, const std::function<void(AppHandOver)>& done);
// Hands a URL to open to the app.
AppHandOver handURLToApp(platform::notify::SessionBus* bus, const std::string& url);
// The same without waiting for the app, nor for what became of it (nobody is told).
void handURLToAppLater(platform::notify::SessionBus* bus, const std::string& url);

} // namespace host
