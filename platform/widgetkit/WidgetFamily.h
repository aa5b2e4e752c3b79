#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/EnumTable.h"

namespace platform::widgetkit {

// The sizes and places a widget can be shown in.
enum class WidgetFamily { systemSmall, systemMedium, systemLarge, accessoryCircular, accessoryRectangular };

inline constexpr foundation::EnumTable widgetFamilyNames{std::array{
    std::pair{WidgetFamily::systemSmall, std::string_view("systemSmall")},
    std::pair{WidgetFamily::systemMedium, std::string_view("systemMedium")},
    std::pair{WidgetFamily::systemLarge, std::string_view("systemLarge")},
    std::pair{WidgetFamily::accessoryCircular, std::string_view("accessoryCircular")},
    std::pair{WidgetFamily::accessoryRectangular, std::string_view("accessoryRectangular")},
}};

std::string_view name(WidgetFamily family);
std::optional<WidgetFamily> parseWidgetFamily(std::string_view text);

} // namespace platform::widgetkit
