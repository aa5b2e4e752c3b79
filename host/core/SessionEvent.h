#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/core/TapHandling.h"
#include "host/render/Target.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/EnumTable.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/ui/Geometry.h"
#include "platform/widgetkit/Timeline.h"

namespace host {

// Why the host asks a widget's provider for a timeline.
enum class RequestReason {
    // The widget was just placed.
    placed,
    // Its timeline's reload policy came due.
    policy,
    // A reload of its kind was asked for (by the app, or an intent run elsewhere).
    reload,
    // An intent the host ran on a tap.
    intent,
    // A policy request the daily budget held back, made now.
    budget,
};

inline constexpr platform::foundation::EnumTable requestReasonNames{std::array{
    std::pair{RequestReason::placed, std::string_view("placed")},
    std::pair{RequestReason::policy, std::string_view("policy")},
    std::pair{RequestReason::reload, std::string_view("reload")},
    std::pair{RequestReason::intent, std::string_view("intent")},
    std::pair{RequestReason::budget, std::string_view("budget")},
}};

// What happens in a session, each kind its own type: when (on the session's wall clock), to
// what, and what it carries. Each is one line of the session's event stream, {"at", "event", ...}
// (eventJson).
namespace events {

// A timeline was requested and delivered.
struct Requested {
    platform::foundation::Date at;
    WidgetTarget widget;
    RequestReason reason = RequestReason::placed;
    // Absent for a request that has none.
    std::optional<platform::widgetkit::TimelineReloadPolicy> policy;
    std::size_t entries = 0;
};

// A widget shows another entry (or the first of a new timeline): its index and date.
struct Shown {
    platform::foundation::Date at;
    WidgetTarget widget;
    std::size_t entry = 0;
    platform::foundation::Date date;
};

// A policy request was held back by the budget until `until`.
struct Deferred {
    platform::foundation::Date at;
    WidgetTarget widget;
    platform::foundation::Date until;
};

// A target was tapped: where (the Live Activity's with the id of the activity it showed), what the
// tap did, and, for an intent the system runs in the app's process, whether the app took it.
struct Tapped {
    platform::foundation::Date at;
    Target target;
    platform::ui::Point point;
    TapResult tap;
    std::optional<AppHandOver> handedToApp;
};

// A tap found a URL, handed to the app.
struct Opened {
    platform::foundation::Date at;
    Target target;
    std::string url;
};

// A provider failed; the widget keeps what it had.
struct Failed {
    platform::foundation::Date at;
    WidgetTarget widget;
    std::string message;
};

// How a Live Activity the system keeps changed.
enum class ActivityChange { started, updated, stale, ended, dismissed };

inline constexpr platform::foundation::EnumTable activityChangeNames{std::array{
    std::pair{ActivityChange::started, std::string_view("started")},
    std::pair{ActivityChange::updated, std::string_view("updated")},
    std::pair{ActivityChange::stale, std::string_view("stale")},
    std::pair{ActivityChange::ended, std::string_view("ended")},
    std::pair{ActivityChange::dismissed, std::string_view("dismissed")},
}};

// A Live Activity the system keeps changed.
struct ActivityChanged {
    platform::foundation::Date at;
    std::string id;
    ActivityChange change = ActivityChange::started;
};

// Each as its line: {"at", "event": its name, ...}.
platform::json::Json eventJson(const Requested& event);
platform::json::Json eventJson(const Shown& event);
platform::json::Json eventJson(const Deferred& event);
platform::json::Json eventJson(const Tapped& event);
platform::json::Json eventJson(const Opened& event);
platform::json::Json eventJson(const Failed& event);
platform::json::Json eventJson(const ActivityChanged& event);

} // namespace events

// Something that happened in a session.
using SessionEvent = std::variant<events::Requested, events::Shown, events::Deferred, events::Tapped, events::Opened,
                                  events::Failed, events::ActivityChanged>;

// {"at", "event", ...} as one line of the session's event stream.
platform::json::Json eventJson(const SessionEvent& event);
// When it happened.
platform::foundation::Date eventAt(const SessionEvent& event);
// The widget an event concerns; null for the Live Activity's (its changes, its taps).
const WidgetTarget* eventWidget(const SessionEvent& event);

} // namespace host
