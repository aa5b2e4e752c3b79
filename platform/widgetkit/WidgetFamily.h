#pragma once

// The widget family is an environment value of the views; WidgetKit names it as its own.
#include "platform/ui/WidgetFamily.h"

namespace platform::widgetkit {

using ui::name;
using ui::parseWidgetFamily;
using ui::WidgetFamily;
using ui::widgetFamilyNames;

} // namespace platform::widgetkit
