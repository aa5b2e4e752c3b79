#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/UUID.h"

namespace app {

// Where a deep link takes the app.
struct OpenedScreen {
    // "main", "presets" or "liveActivity".
    std::string screen;
    std::optional<std::string> subplace;
    std::optional<platform::foundation::UUID> preset;
};

// Reads a link the widgets build; anything else opens the main screen, as the extension's own
// fallback link does.
OpenedScreen openedScreen(std::string_view url);

} // namespace app
