#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/JsonFwd.h"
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

} // namespace metronome
