/*
 * Gives a target its wire name: a widget brings its own kind and a family, while the Live Activity
 * borrows its kind from the bundle and has a presentation instead.
 */
#include "host/render/Target.h"

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "platform/foundation/Json.h"

namespace host {

const std::string& liveActivityKind() {
    return metronome::MetronomeWidgetsBundle::activity().kind;
}

const std::string& targetKind(const Target& target) {
    if (const auto* widget = std::get_if<WidgetTarget>(&target)) return widget->kind;
    return liveActivityKind();
}

void addTargetJson(const Target& target, platform::json::Json& json) {
    json["kind"] = targetKind(target);
    if (const auto* widget = std::get_if<WidgetTarget>(&target)) {
        json["family"] = std::string(platform::widgetkit::name(widget->family));
    } else {
        // What is not a widget must be the ActivityTarget; its id is not written.
        json["presentation"] =
            std::string(activityPresentationNames.name(std::get<ActivityTarget>(target).presentation));
    }
}

} // namespace host
