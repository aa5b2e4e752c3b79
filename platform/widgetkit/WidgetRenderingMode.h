#pragma once

// The rendering mode is an environment value of the views; WidgetKit names it as its own.
#include "platform/ui/WidgetRenderingMode.h"

namespace platform::widgetkit {

using ui::WidgetRenderingMode;
using ui::widgetRenderingModeNames;

} // namespace platform::widgetkit
