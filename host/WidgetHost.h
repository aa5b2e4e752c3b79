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

// A widget as the host serves it: the bundle's configuration and a way to answer a timeline
// request as the JSON the command line prints.
struct HostedWidget {
    platform::widgetkit::StaticConfiguration configuration;
    std::function<platform::json::Json(const metronome::Services&, platform::widgetkit::TimelineRequest,
                                       const platform::widgetkit::TimelineProviderContext&)>
        answer;
    // The view of entry `index` of a request, and how many entries there are; null for a widget
    // that has no view yet.
    struct EntryView {
        std::optional<platform::ui::View> view;
        std::size_t entryCount = 0;
    };
    std::function<EntryView(const metronome::Services&, platform::widgetkit::TimelineRequest,
                            const platform::widgetkit::TimelineProviderContext&, std::size_t index,
                            const platform::ui::Environment&)>
        view;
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
