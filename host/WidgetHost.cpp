#include "host/WidgetHost.h"

#include <algorithm>

#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "host/EntryJson.h"

namespace host {

using platform::json::Json;
using platform::widgetkit::TimelineRequest;
using platform::widgetkit::WidgetFamily;

namespace {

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

} // namespace

bool HostedWidget::supports(WidgetFamily family) const {
    return std::find(families.begin(), families.end(), family) != families.end();
}

const std::vector<HostedWidget>& hostedWidgets() {
    static const std::vector<HostedWidget> widgets = {
        {"MetronomeControlWidget",
         {WidgetFamily::systemSmall, WidgetFamily::systemMedium},
         answer<metronome::MetronomeControlTimelineProvider>},
    };
    return widgets;
}

const HostedWidget* findWidget(std::string_view kind) {
    for (const auto& widget : hostedWidgets()) {
        if (widget.kind == kind) return &widget;
    }
    return nullptr;
}

Json timelineJson(const HostedWidget& widget, const metronome::Services& services, TimelineRequest request,
                  const platform::widgetkit::TimelineProviderContext& context) {
    Json answerJson = widget.answer(services, request, context);
    Json json = Json::object();
    json["kind"] = std::string(widget.kind);
    json["request"] = std::string(platform::widgetkit::timelineRequestNames.name(request));
    json["family"] = std::string(platform::widgetkit::name(context.family));
    json["policy"] = std::move(answerJson["policy"]);
    json["entries"] = std::move(answerJson["entries"]);
    return json;
}

} // namespace host
