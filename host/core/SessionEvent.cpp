/*
 * Turns a session's typed events into the JSON lines of its event stream, and reads from an event
 * its time and the widget it concerns. The variant is taken apart by std::visit, and overload
 * resolution then picks the code for the event's type. The eventJson overloads build on the two
 * line helpers, so the common keys are written before an event's own.
 */
#include "host/core/SessionEvent.h"

#include "platform/foundation/Json.h"

namespace host {

using platform::json::Json;

namespace events {

namespace {

// {"at", "event"}: every line starts so.
Json line(platform::foundation::Date at, const char* name) {
    Json json = Json::object();
    json["at"] = at.isoString();
    json["event"] = name;
    return json;
}

// And then the target it concerns.
Json line(platform::foundation::Date at, const char* name, const Target& target) {
    Json json = line(at, name);
    addTargetJson(target, json);
    return json;
}

} // namespace

Json eventJson(const Requested& event) {
    Json json = line(event.at, "request", event.widget);
    json["reason"] = std::string(requestReasonNames.name(event.reason));
    // A request without a policy still gets the key, as null, so a reader can tell "no policy"
    // from a line of another shape.
    json["policy"] = event.policy ? platform::widgetkit::policyJson(*event.policy) : Json(nullptr);
    json["entries"] = event.entries;
    return json;
}

Json eventJson(const Shown& event) {
    Json json = line(event.at, "show", event.widget);
    json["entry"] = event.entry;
    // The entry's own date, which may differ from "at", the moment the widget began to show it.
    json["date"] = event.date.isoString();
    return json;
}

Json eventJson(const Deferred& event) {
    Json json = line(event.at, "deferred", event.widget);
    json["until"] = event.until.isoString();
    json["reason"] = "budget";
    return json;
}

Json eventJson(const Tapped& event) {
    Json json = line(event.at, "tap", event.target);
    json["point"] = Json::array({event.point.x, event.point.y});
    // The id is written only for a Live Activity's tap that carries one; a widget's tap has no
    // "id" from here.
    if (const auto* activity = std::get_if<ActivityTarget>(&event.target); activity && activity->id) {
        json["id"] = *activity->id;
    }
    if (event.handedToApp) addHandOver(*event.handedToApp, json);
    // Held in a local because the loop walks it by reference. Its keys land flat beside "at" and
    // "point", and overwrite a key of the same name already set.
    const Json answer = tapJson(event.tap);
    for (const auto& [key, value] : answer.items()) json[key] = value;
    return json;
}

Json eventJson(const Opened& event) {
    Json json = line(event.at, "open", event.target);
    json["url"] = event.url;
    return json;
}

Json eventJson(const Failed& event) {
    Json json = line(event.at, "error", event.widget);
    json["message"] = event.message;
    return json;
}

Json eventJson(const ActivityChanged& event) {
    Json json = line(event.at, "activity");
    json["id"] = event.id;
    json["change"] = std::string(activityChangeNames.name(event.change));
    return json;
}

} // namespace events

Json eventJson(const SessionEvent& event) {
    // An event type added to the variant needs its own overload in events, or this does not
    // compile.
    return std::visit([](const auto& e) { return events::eventJson(e); }, event);
}

platform::foundation::Date eventAt(const SessionEvent& event) {
    return std::visit([](const auto& e) { return e.at; }, event);
}

namespace {

// The widget of each kind of event: its own, the target's when a widget was tapped, none for an
// activity's change.
struct WidgetOf {
    const WidgetTarget* operator()(const events::Tapped& e) const { return std::get_if<WidgetTarget>(&e.target); }
    const WidgetTarget* operator()(const events::Opened& e) const { return std::get_if<WidgetTarget>(&e.target); }
    const WidgetTarget* operator()(const events::ActivityChanged&) const { return nullptr; }
    // Takes the event types without an overload above, and so requires a `widget` member of them.
    template <class Event>
    const WidgetTarget* operator()(const Event& e) const {
        return &e.widget;
    }
};

} // namespace

// The pointer leads into `event` itself, so it must not outlive it. A Shown gives its own widget;
// a Tapped gives one only while its target holds a WidgetTarget.
const WidgetTarget* eventWidget(const SessionEvent& event) {
    return std::visit(WidgetOf{}, event);
}

} // namespace host
