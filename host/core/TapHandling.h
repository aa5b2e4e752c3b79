#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/ui/HitTest.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace host {

// What a tap did, as the host reports it.
struct TapResult {
    // Absent: nothing under the point takes a tap and the widget has no URL.
    std::optional<platform::ui::TapAction> action;
    // The kinds the intent asked the host to reload, in order.
    std::vector<std::string> reloads;
};

// Does what the host does for a tap at `point` of a laid-out widget: an intent control's intent
// runs against the store, from its typed values (reloads it asks for are recorded by `center`,
// the services' widget center); a link or the widget URL is only found, opening it is the
// caller's part. Throws platform::intents::IntentError for an intent the extension does not know.
TapResult performTap(const platform::ui::FrameNode& tree, platform::ui::Point point,
                     const metronome::Services& services, const platform::widgetkit::RecordingWidgetCenter& center);

// {"action": "intent"|"toggle"|"link"|"widgetURL"|null, "intent", "parameters", "isOn", "reloads", "url"}.
platform::json::Json tapJson(const TapResult& result);

} // namespace host
