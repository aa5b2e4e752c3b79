/*
 * Gives widget families their texts and reads them back through one shared table,
 * widgetFamilyNames.
 */
#include "platform/widgetkit/WidgetFamily.h"

namespace platform::widgetkit {

std::string_view name(WidgetFamily family) {
    return widgetFamilyNames.name(family);
}

std::optional<WidgetFamily> parseWidgetFamily(std::string_view text) {
    return widgetFamilyNames.parse(text);
}

} // namespace platform::widgetkit
