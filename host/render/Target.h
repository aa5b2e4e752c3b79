#pragma once

#include <optional>
#include <string>
#include <variant>

#include "host/render/ActivityPresentation.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace host {

// A widget in one of its families.
struct WidgetTarget {
    std::string kind;
    platform::widgetkit::WidgetFamily family = platform::widgetkit::WidgetFamily::systemSmall;

    bool operator==(const WidgetTarget&) const = default;
};

// The Live Activity in a presentation: the one `id` names, else the newest the presentation shows.
struct ActivityTarget {
    ActivityPresentationKind presentation = ActivityPresentationKind::lockScreen;
    std::optional<std::string> id;

    bool operator==(const ActivityTarget&) const = default;
};

// What the host draws, taps and describes: a widget, or the Live Activity.
using Target = std::variant<WidgetTarget, ActivityTarget>;

// The name the Live Activity goes by beside the widgets' kinds on every wire (JSON, the page, the
// command line): the bundle's.
const std::string& liveActivityKind();

// The kind a target names: the widget's, or the Live Activity's.
const std::string& targetKind(const Target& target);

// Adds {"kind", "family"} or {"kind", "presentation"} to `json`: a target as the host names it.
void addTargetJson(const Target& target, platform::json::Json& json);

} // namespace host
