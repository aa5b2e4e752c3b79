#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/EnumTable.h"

namespace platform::ui {

// The sizes and places a widget can be shown in: a value of the environment its views are laid
// out in, as the rendering mode is.
enum class WidgetFamily { systemSmall, systemMedium, systemLarge, accessoryCircular, accessoryRectangular };

inline constexpr foundation::EnumTable widgetFamilyNames{std::array{
    std::pair{WidgetFamily::systemSmall, std::string_view("systemSmall")},
    std::pair{WidgetFamily::systemMedium, std::string_view("systemMedium")},
    std::pair{WidgetFamily::systemLarge, std::string_view("systemLarge")},
    std::pair{WidgetFamily::accessoryCircular, std::string_view("accessoryCircular")},
    std::pair{WidgetFamily::accessoryRectangular, std::string_view("accessoryRectangular")},
}};

inline std::string_view name(WidgetFamily family) {
    return widgetFamilyNames.name(family);
}
inline std::optional<WidgetFamily> parseWidgetFamily(std::string_view text) {
    return widgetFamilyNames.parse(text);
}

} // namespace platform::ui
