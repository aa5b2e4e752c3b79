#pragma once

#include "platform/foundation/JsonFwd.h"
#include "platform/ui/Layout.h"

namespace host {

// A laid-out widget as JSON, node by node: kind, frame (points, to 1/1000), and what each node
// is: a text as drawn (its font at the scale it shrank to, its lines, whether its tail was cut),
// colours, images, opacity, actions, URLs, accessibility, the widget flags, a timer's span, and
// whether a clip or the widget's edge cut it.
platform::json::Json frameTreeJson(const platform::ui::FrameNode& root);

// A self-updating timer: {"start", "end", "pauseTime" (null while it runs)}.
platform::json::Json timerJson(platform::foundation::Date start, platform::foundation::Date end,
                               const std::optional<platform::foundation::Date>& pauseTime);

} // namespace host
