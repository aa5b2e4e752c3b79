#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/StringTables.h"
#include "platform/ui/View.h"
#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace host {

// A timeline as the host keeps it between requests: the entries' dates, the policy (absent for a
// placeholder or snapshot request, which has none), and each entry as JSON and as a view.
struct HostedTimeline {
    std::vector<platform::foundation::Date> dates;
    std::optional<platform::widgetkit::TimelineReloadPolicy> policy;
    std::function<platform::json::Json(std::size_t index)> entryJson;
    // The view of an entry in the family the timeline was asked for.
    std::function<platform::ui::View(std::size_t index, const metronome::Services&, const platform::ui::Environment&)>
        view;

    std::size_t size() const { return dates.size(); }
};

// A widget as the host serves it: the bundle's configuration, and its provider and view behind one
// request function.
struct HostedWidget {
    platform::widgetkit::StaticConfiguration configuration;
    std::function<HostedTimeline(const metronome::Services&, platform::widgetkit::TimelineRequest,
                                 const platform::widgetkit::TimelineProviderContext&)>
        request;
};

// Every widget of the bundle, in its order.
const std::vector<HostedWidget>& hostedWidgets();
const HostedWidget* findWidget(std::string_view kind);

// {"kind", "request", "family", "policy", "entries"} for one request. The policy is null for a
// placeholder or snapshot request, which has none.
platform::json::Json timelineJson(const HostedWidget& widget, const metronome::Services& services,
                                  platform::widgetkit::TimelineRequest request,
                                  const platform::widgetkit::TimelineProviderContext& context);

// The bundle as JSON: each widget's kind, gallery keys with their texts in the locale, families and
// content margins, and the Live Activity's attributes type.
platform::json::Json bundleJson(const platform::foundation::StringTables& strings, const std::string& locale);

} // namespace host
