/*
 * Ties each widget kind to its provider and view, and serves the bundle's widgets through one
 * request function that hides their types. hostedWidgets() joins the bundle's configurations with
 * the registration table once; findWidget looks kinds up in that list. A request runs the provider
 * and returns a HostedTimeline, whose closures turn single entries into JSON or a view later on.
 * timelineJson prints such a timeline, while bundleJson describes the configurations without
 * running a provider.
 */
#include "host/WidgetHost.h"

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenTimelineProvider.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidgetView.h"
#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"
#include "MetronomeWidgets/Practice/MetronomePracticeTimelineProvider.h"
#include "MetronomeWidgets/Practice/MetronomePracticeWidgetView.h"
#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"
#include "MetronomeWidgets/Presets/MetronomePresetsWidgetView.h"
#include "host/EntryJson.h"

namespace host {

using platform::json::Json;
using platform::widgetkit::StaticConfiguration;
using platform::widgetkit::TimelineRequest;

namespace {

// Runs a request against a provider and keeps its timeline for the entries' JSON and views.
template <class Provider, class ViewType>
HostedTimeline requestTimeline(const metronome::Services& services, TimelineRequest request,
                               const platform::widgetkit::TimelineProviderContext& context) {
    const Provider provider(services);
    // Held by shared pointer because both closures below read it after this function has returned,
    // and copies of the HostedTimeline then share the same entries.
    const auto timeline = std::make_shared<const platform::widgetkit::Timeline<typename Provider::Entry>>(
        platform::widgetkit::request(provider, request, context));
    HostedTimeline out;
    out.dates.reserve(timeline->entries.size());
    // One date for each entry, so size(), which counts the dates, is also the bound for the index
    // the closures take.
    for (const auto& entry : timeline->entries) out.dates.push_back(entry.date);
    if (request == TimelineRequest::timeline) out.policy = timeline->policy;
    // The overload is chosen by the provider's Entry type, so a provider with a new entry type
    // needs its own entryJson to compile. An index past the end throws std::out_of_range.
    out.entryJson = [timeline](std::size_t index) { return entryJson(timeline->entries.at(index)); };
    // The family is copied because context is a reference that may not outlive the call. Services
    // and environment are passed in when the view is made, so one timeline can be drawn under
    // several environments.
    out.view = [timeline, family = context.family](std::size_t index, const metronome::Services& s,
                                                   const platform::ui::Environment& environment) {
        return ViewType{family, timeline->entries.at(index)}.body(s, environment);
    };
    return out;
}

// Each widget kind with its provider and view: the one place a kind is tied to its code.
struct Registration {
    std::string_view kind;
    // Takes its type from HostedWidget, so a change to the request signature there fails to
    // compile here until requestTimeline follows.
    decltype(HostedWidget::request) request;
};

const std::vector<Registration>& registrations() {
    namespace Kind = metronome::MetronomeWidgetKind;
    using namespace metronome;
    // A new widget kind needs a row here; without one, hostedWidgets() leaves it out even when the
    // bundle lists it.
    static const std::vector<Registration> table{
        {Kind::control, requestTimeline<MetronomeControlTimelineProvider, MetronomeControlWidgetView>},
        {Kind::presets, requestTimeline<MetronomePresetsTimelineProvider, MetronomePresetsWidgetView>},
        {Kind::practice, requestTimeline<MetronomePracticeTimelineProvider, MetronomePracticeWidgetView>},
        {Kind::lockScreen, requestTimeline<MetronomeLockScreenTimelineProvider, MetronomeLockScreenWidgetView>},
    };
    return table;
}

// The key, its table, and its text in the locale from the string tables.
Json resourceJson(const platform::foundation::LocalizedStringResource& resource,
                  const platform::foundation::StringTables& strings, const std::string& locale) {
    return Json::object({{"key", resource.key}, {"table", resource.table}, {"text", strings.text(resource, locale)}});
}

} // namespace

const std::vector<HostedWidget>& hostedWidgets() {
    // Built on the first call and not changed afterwards, so pointers to its elements, as
    // findWidget returns them, stay valid for the rest of the program.
    static const std::vector<HostedWidget> widgets = [] {
        std::vector<HostedWidget> list;
        for (const auto& configuration : metronome::MetronomeWidgetsBundle().body()) {
            // The Live Activity's configuration is passed over here, as it has no timeline to
            // request.
            if (const auto* widget = std::get_if<StaticConfiguration>(&configuration)) {
                for (const auto& registration : registrations()) {
                    if (registration.kind == widget->kind) list.push_back({*widget, registration.request});
                }
            }
        }
        return list;
    }();
    return widgets;
}

const HostedWidget* findWidget(std::string_view kind) {
    for (const auto& widget : hostedWidgets()) {
        if (widget.configuration.kind == kind) return &widget;
    }
    // Null means that no hosted widget has this kind; callers turn it into a usage error.
    return nullptr;
}

Json timelineJson(const HostedWidget& widget, const metronome::Services& services, TimelineRequest request,
                  const platform::widgetkit::TimelineProviderContext& context) {
    // The provider runs once; the entries printed below all come from this one result.
    const HostedTimeline timeline = widget.request(services, request, context);
    Json entries = Json::array();
    for (std::size_t i = 0; i < timeline.size(); ++i) entries.push_back(timeline.entryJson(i));
    Json json = Json::object();
    json["kind"] = widget.configuration.kind;
    json["request"] = std::string(platform::widgetkit::timelineRequestNames.name(request));
    json["family"] = std::string(platform::widgetkit::name(context.family));
    json["policy"] = timeline.policy ? policyJson(*timeline.policy) : Json(nullptr);
    json["entries"] = std::move(entries);
    return json;
}

Json bundleJson(const platform::foundation::StringTables& strings, const std::string& locale) {
    Json list = Json::array();
    // Reads the bundle itself, not hostedWidgets(), so activities are listed, and so is a widget
    // whose kind has no registration.
    for (const auto& configuration : metronome::MetronomeWidgetsBundle().body()) {
        Json item = Json::object();
        if (const auto* widget = std::get_if<StaticConfiguration>(&configuration)) {
            Json families = Json::array();
            for (const auto family : widget->supportedFamilies)
                families.push_back(std::string(platform::widgetkit::name(family)));
            item["kind"] = widget->kind;
            item["displayName"] = resourceJson(widget->displayName, strings, locale);
            item["description"] = resourceJson(widget->description, strings, locale);
            item["families"] = std::move(families);
            item["contentMarginsDisabled"] = widget->contentMarginsDisabled;
        } else {
            // std::get throws std::bad_variant_access for a configuration that is neither kind, so
            // a further kind needs its own branch.
            item["activity"] = std::get<platform::widgetkit::ActivityConfiguration>(configuration).attributesType;
        }
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace host
