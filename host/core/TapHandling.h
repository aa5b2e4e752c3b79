#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MetronomeWidgets/Intents/MetronomeWidgetIntent.h"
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
// caller's part. Throws platform::intents::IntentError for an intent the extension does not know,
// and platform::foundation::Error (failed) when the intent's write did not land (a store another
// process holds locked, or one that cannot be written).
TapResult performTap(const platform::ui::FrameNode& tree, platform::ui::Point point,
                     const metronome::Services& services, const platform::widgetkit::RecordingWidgetCenter& center);

// Performs an intent as the system does for a control, against the services' store. The intent
// itself fails soft, as on the phone; this says so: throws platform::foundation::Error (failed)
// when one of its writes did not land (a store another process holds locked, or one that cannot
// be written).
void performIntent(const metronome::MetronomeWidgetIntent& intent, const metronome::Services& services);

// Whether the system runs `intent` in the app's process (launching the app when none runs): an
// intent that plays audio or drives a Live Activity, or one that opens the app. The extension's
// own version has run first; what the app does with it is the app's.
bool runsInApp(const platform::ui::IntentAction& intent);

// What became of an intent or URL handed to the app: taken, or why not.
struct AppHandOver {
    bool handed = false;
    std::string error;
    // Taken, but what the app did the store did not take: the app's reason. The app keeps it and
    // writes it later; until then the widgets do not show it.
    std::optional<std::string> unsaved;
};

// {"handedToApp", "error"} as a tap's answer says it: the error why the app did not take it, or
// that it could not save what it did.
void addHandOver(const AppHandOver& handed, platform::json::Json& answer);

// {"action": "intent"|"toggle"|"link"|"widgetURL"|null, "intent", "parameters", "isOn", "reloads", "url"}.
platform::json::Json tapJson(const TapResult& result);

} // namespace host
