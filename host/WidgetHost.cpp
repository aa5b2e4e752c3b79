#include "host/WidgetHost.h"

#include "MetronomeWidgets/Bundle/MetronomeWidgetKind.h"
#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenTimelineProvider.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidgetView.h"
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

using Answer = decltype(HostedWidget::answer);

// Runs a request against a provider type and prints its entries and policy.
template <class Provider>
Json answer(const metronome::Services& services, TimelineRequest request,
            const platform::widgetkit::TimelineProviderContext& context) {
    const Provider provider(services);
    const auto timeline = platform::widgetkit::request(provider, request, context);
    Json result = Json::object();
    result["policy"] = request == TimelineRequest::timeline ? policyJson(timeline.policy) : Json(nullptr);
    Json entries = Json::array();
    for (const auto& entry : timeline.entries) entries.push_back(entryJson(entry));
    result["entries"] = std::move(entries);
    return result;
}

// Builds the view of one entry with a widget's view type.
template <class Provider, class ViewType>
HostedWidget::EntryView entryView(const metronome::Services& services, TimelineRequest request,
                                  const platform::widgetkit::TimelineProviderContext& context, std::size_t index,
                                  const platform::ui::Environment& environment) {
    const Provider provider(services);
    const auto timeline = platform::widgetkit::request(provider, request, context);
    HostedWidget::EntryView result;
    result.entryCount = timeline.entries.size();
    if (index < timeline.entries.size()) {
        result.view = ViewType{context.family, timeline.entries[index]}.body(services, environment);
    }
    return result;
}

// The provider behind each kind.
Answer answerFor(std::string_view kind) {
    namespace Kind = metronome::MetronomeWidgetKind;
    if (kind == Kind::control) return answer<metronome::MetronomeControlTimelineProvider>;
    if (kind == Kind::presets) return answer<metronome::MetronomePresetsTimelineProvider>;
    if (kind == Kind::practice) return answer<metronome::MetronomePracticeTimelineProvider>;
    if (kind == Kind::lockScreen) return answer<metronome::MetronomeLockScreenTimelineProvider>;
    return nullptr;
}

// The key, its table, and its text in the locale from the string tables.
Json resourceJson(const platform::foundation::LocalizedStringResource& resource,
                  const platform::foundation::StringTables& strings, const std::string& locale) {
    return Json::object({{"key", resource.key}, {"table", resource.table}, {"text", strings.text(resource, locale)}});
}

// The view behind each kind, where there is one.
decltype(HostedWidget::view) viewFor(std::string_view kind) {
    if (kind == metronome::MetronomeWidgetKind::control) {
        return entryView<metronome::MetronomeControlTimelineProvider, metronome::MetronomeControlWidgetView>;
    }
    if (kind == metronome::MetronomeWidgetKind::presets) {
        return entryView<metronome::MetronomePresetsTimelineProvider, metronome::MetronomePresetsWidgetView>;
    }
    if (kind == metronome::MetronomeWidgetKind::practice) {
        return entryView<metronome::MetronomePracticeTimelineProvider, metronome::MetronomePracticeWidgetView>;
    }
    if (kind == metronome::MetronomeWidgetKind::lockScreen) {
        return entryView<metronome::MetronomeLockScreenTimelineProvider, metronome::MetronomeLockScreenWidgetView>;
    }
    return nullptr;
}

} // namespace

const std::vector<HostedWidget>& hostedWidgets() {
    static const std::vector<HostedWidget> widgets = [] {
        std::vector<HostedWidget> list;
        for (const auto& configuration : metronome::MetronomeWidgetsBundle().body()) {
            if (const auto* widget = std::get_if<StaticConfiguration>(&configuration)) {
                if (auto a = answerFor(widget->kind)) list.push_back({*widget, std::move(a), viewFor(widget->kind)});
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
    return nullptr;
}

Json timelineJson(const HostedWidget& widget, const metronome::Services& services, TimelineRequest request,
                  const platform::widgetkit::TimelineProviderContext& context) {
    Json answerJson = widget.answer(services, request, context);
    Json json = Json::object();
    json["kind"] = widget.configuration.kind;
    json["request"] = std::string(platform::widgetkit::timelineRequestNames.name(request));
    json["family"] = std::string(platform::widgetkit::name(context.family));
    json["policy"] = std::move(answerJson["policy"]);
    json["entries"] = std::move(answerJson["entries"]);
    return json;
}

Json bundleJson(const platform::foundation::StringTables& strings, const std::string& locale) {
    Json list = Json::array();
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
            item["activity"] = std::get<platform::widgetkit::ActivityConfiguration>(configuration).attributesType;
        }
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace host
