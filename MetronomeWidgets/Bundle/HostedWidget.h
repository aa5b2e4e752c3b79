#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/Json.h"
#include "platform/ui/View.h"
#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// A timeline as the host keeps it between requests: the entries' dates, the policy (absent for a
// placeholder or snapshot request, which has none), and each entry as JSON and as a view.
struct HostedTimeline {
    std::vector<platform::foundation::Date> dates;
    std::optional<platform::widgetkit::TimelineReloadPolicy> policy;
    std::function<platform::json::Json(std::size_t index)> entryJson;
    // The view of an entry in the family the timeline was asked for.
    std::function<platform::ui::View(std::size_t index, const Services&, const platform::ui::Environment&)> view;

    std::size_t size() const { return dates.size(); }
};

// A widget as the host serves it: its configuration, and its provider and view behind one request
// function, so that the host needs no widget's types.
struct HostedWidget {
    platform::widgetkit::StaticConfiguration configuration;
    std::function<HostedTimeline(const Services&, platform::widgetkit::TimelineRequest,
                                 const platform::widgetkit::TimelineProviderContext&)>
        request;
};

// Runs a request against `Provider` and keeps its timeline for the entries' JSON (`entryJson` of
// the entry type, found beside it) and their `ViewType`s.
template <class Provider, class ViewType>
HostedTimeline requestTimeline(const Services& services, platform::widgetkit::TimelineRequest request,
                               const platform::widgetkit::TimelineProviderContext& context) {
    const Provider provider(services);
    const auto timeline = std::make_shared<const platform::widgetkit::Timeline<typename Provider::Entry>>(
        platform::widgetkit::request(provider, request, context));
    HostedTimeline out;
    out.dates.reserve(timeline->entries.size());
    for (const auto& entry : timeline->entries) out.dates.push_back(entry.date);
    if (request == platform::widgetkit::TimelineRequest::timeline) out.policy = timeline->policy;
    out.entryJson = [timeline](std::size_t index) { return entryJson(timeline->entries.at(index)); };
    out.view = [timeline, family = context.family](std::size_t index, const Services& s,
                                                   const platform::ui::Environment& environment) {
        return ViewType{family, timeline->entries.at(index)}.body(s, environment);
    };
    return out;
}

} // namespace metronome
