#pragma once

#include <string_view>

#include "platform/foundation/EnumTable.h"

namespace platform::ui {

// How the host draws a widget: in full colour (home screen), as a tint (tinted home screen) or
// as luminance over the wallpaper (lock screen).
enum class WidgetRenderingMode { fullColor, accented, vibrant };

inline constexpr foundation::EnumTable widgetRenderingModeNames{std::array{
    std::pair{WidgetRenderingMode::fullColor, std::string_view("fullColor")},
    std::pair{WidgetRenderingMode::accented, std::string_view("accented")},
    std::pair{WidgetRenderingMode::vibrant, std::string_view("vibrant")},
}};

} // namespace platform::ui
