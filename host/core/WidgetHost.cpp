/*
 * Looks up what the widget bundle offers by kind, and describes it as JSON: the list of its
 * surfaces with their texts in a locale, and the timeline a widget's provider delivers. The bundle
 * owns the surfaces; the lookups here hand out references and pointers to them, not copies. A
 * surface is either a widget or a Live Activity, and code that treats the two differently goes by
 * the variant's type.
 */
#include "host/core/WidgetHost.h"

#include "platform/foundation/Json.h"

namespace host {

using platform::json::Json;
using platform::widgetkit::StaticConfiguration;
using platform::widgetkit::TimelineRequest;

namespace {

// The key, its table, and its text in the locale from the string tables.
Json resourceJson(const platform::foundation::LocalizedStringResource& resource,
                  const platform::foundation::StringTables& strings, const std::string& locale) {
    // The key and table go out beside the text, so a reader can trace a text back to its string
    // table entry.
    return Json::object({{"key", resource.key}, {"table", resource.table}, {"text", strings.text(resource, locale)}});
}

// A widget as the bundle lists it: kind, gallery texts, families, margins.
Json surfaceJson(const HostedWidget& hosted, const platform::foundation::StringTables& strings,
                 const std::string& locale) {
    const StaticConfiguration& widget = hosted.configuration;
    Json families = Json::array();
    for (const auto family : widget.supportedFamilies)
        families.push_back(std::string(platform::widgetkit::name(family)));
    Json item = Json::object();
    item["kind"] = widget.kind;
    item["displayName"] = resourceJson(widget.displayName, strings, locale);
    item["description"] = resourceJson(widget.description, strings, locale);
    item["families"] = std::move(families);
    item["contentMarginsDisabled"] = widget.contentMarginsDisabled;
    return item;
}

// The Live Activity: its attributes type.
Json surfaceJson(const HostedActivity& activity, const platform::foundation::StringTables&, const std::string&) {
    return Json::object({{"activity", activity.configuration.attributesType}});
}

} // namespace

const std::vector<HostedSurface>& hostedSurfaces() {
    return metronome::MetronomeWidgetsBundle::surfaces();
}

const HostedWidget* findWidget(std::string_view kind) {
    return metronome::MetronomeWidgetsBundle::widget(kind);
}

// Searches the activities as well as the widgets, unlike findWidget, which yields widgets alone.
// The first match in the bundle's order wins, and an unknown kind gives null, so callers must
// check.
const HostedSurface* findSurface(std::string_view kind) {
    for (const auto& surface : hostedSurfaces()) {
        if (metronome::surfaceKind(surface) == kind) return &surface;
    }
    return nullptr;
}

std::string widgetKindList() {
    std::string list;
    for (const auto& surface : hostedSurfaces()) {
        // Activities are left out. The separator goes before each kind but the first: kinds "a"
        // and "b" give "a, b", and a bundle without widgets gives an empty string.
        if (const auto* widget = std::get_if<HostedWidget>(&surface))
            list += (list.empty() ? "" : ", ") + widget->configuration.kind;
    }
    return list;
}

Json timelineJson(const HostedWidget& widget, const metronome::Services& services, TimelineRequest request,
                  const platform::widgetkit::TimelineProviderContext& context) {
    // This asks the widget's provider anew at each call; nothing is kept between calls. The
    // context decides the family, which is not checked here against those the widget supports.
    const HostedTimeline timeline = widget.request(services, request, context);
    Json entries = Json::array();
    // Entries keep the timeline's order, so a position in the array is the entry's index.
    for (std::size_t i = 0; i < timeline.size(); ++i) entries.push_back(timeline.entryJson(i));
    Json json = Json::object();
    json["kind"] = widget.configuration.kind;
    json["request"] = std::string(platform::widgetkit::timelineRequestNames.name(request));
    json["family"] = std::string(platform::widgetkit::name(context.family));
    // The key is there even when the timeline has no policy, with null as its value.
    json["policy"] = timeline.policy ? platform::widgetkit::policyJson(*timeline.policy) : Json(nullptr);
    json["entries"] = std::move(entries);
    return json;
}

Json bundleJson(const platform::foundation::StringTables& strings, const std::string& locale) {
    Json list = Json::array();
    for (const auto& surface : hostedSurfaces()) {
        // The variant's type selects the surfaceJson overload, so a new type of surface needs one
        // of its own to compile. The items follow the bundle's order.
        list.push_back(std::visit([&](const auto& hosted) { return surfaceJson(hosted, strings, locale); }, surface));
    }
    return list;
}

} // namespace host
