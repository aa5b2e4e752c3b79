#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/StringTables.h"

namespace host {

using metronome::HostedActivity;
using metronome::HostedSurface;
using metronome::HostedTimeline;
using metronome::HostedWidget;

// What the bundle offers, in its order, as the extension registers it: every widget, then the Live
// Activity.
const std::vector<HostedSurface>& hostedSurfaces();
const HostedWidget* findWidget(std::string_view kind);
// The widget or the Live Activity of that kind, or null.
const HostedSurface* findSurface(std::string_view kind);
// The kinds, in the bundle's order, for a message: "MetronomeControlWidget, …".
std::string widgetKindList();

// {"kind", "request", "family", "policy", "entries"} for one request. The policy is null for a
// placeholder or snapshot request, which has none.
platform::json::Json timelineJson(const HostedWidget& widget, const metronome::Services& services,
                                  platform::widgetkit::TimelineRequest request,
                                  const platform::widgetkit::TimelineProviderContext& context);

// The bundle as JSON: each widget's kind, gallery keys with their texts in the locale, families and
// content margins, and the Live Activity's attributes type.
platform::json::Json bundleJson(const platform::foundation::StringTables& strings, const std::string& locale);

} // namespace host
