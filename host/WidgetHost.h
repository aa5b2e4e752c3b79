#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/Json.h"
#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace host {

// A widget kind as the host serves it: its families and a way to answer a timeline request
// as the JSON the command line prints.
struct HostedWidget {
    std::string_view kind;
    std::vector<platform::widgetkit::WidgetFamily> families;
    std::function<platform::json::Json(const metronome::Services&, platform::widgetkit::TimelineRequest,
                                       const platform::widgetkit::TimelineProviderContext&)>
        answer;

    bool supports(platform::widgetkit::WidgetFamily family) const;
};

// Every widget kind the host serves, in the bundle's order.
const std::vector<HostedWidget>& hostedWidgets();
const HostedWidget* findWidget(std::string_view kind);

// {"kind", "request", "family", "policy", "entries"} for one request. The policy is null for a
// placeholder or snapshot request, which has none.
platform::json::Json timelineJson(const HostedWidget& widget, const metronome::Services& services,
                                  platform::widgetkit::TimelineRequest request,
                                  const platform::widgetkit::TimelineProviderContext& context);

} // namespace host
