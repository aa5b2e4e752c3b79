/*
 * Ties each widget's configuration to a type-erased request function and lists the results in one
 * table, with the Live Activity at the end. A request runs the widget's provider at once; the
 * HostedTimeline it returns hands out JSON and views later, entry by entry, from the same kept
 * timeline. Lookup by kind, the activity accessor and the configuration list all read that table,
 * so its order is theirs too. The table is built on first use and stays for the rest of the
 * program, so pointers and references into it remain valid.
 */
#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"

#include <memory>

#include "MetronomeWidgets/Bundle/MetronomeWidgetEntryJson.h"
#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "MetronomeWidgets/Control/MetronomeControlWidget.h"
#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"
#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityWidget.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenTimelineProvider.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidget.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidgetView.h"
#include "MetronomeWidgets/Practice/MetronomePracticeTimelineProvider.h"
#include "MetronomeWidgets/Practice/MetronomePracticeWidget.h"
#include "MetronomeWidgets/Practice/MetronomePracticeWidgetView.h"
#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"
#include "MetronomeWidgets/Presets/MetronomePresetsWidget.h"
#include "MetronomeWidgets/Presets/MetronomePresetsWidgetView.h"
#include "platform/foundation/Json.h"

namespace metronome {
namespace {

// Runs a request against `Provider` and keeps its timeline for the entries' JSON (`entryJson` of
// the entry type, found beside it) and their `ViewType`s.
template <class Provider, class ViewType>
HostedTimeline requestTimeline(const Services& services, platform::widgetkit::TimelineRequest request,
                               const platform::widgetkit::TimelineProviderContext& context) {
    const Provider provider(services);
    // Both closures below hold this one const timeline, so JSON and view of an index describe the
    // same entry, also in copies of the HostedTimeline.
    const auto timeline = std::make_shared<const platform::widgetkit::Timeline<typename Provider::Entry>>(
        platform::widgetkit::request(provider, request, context));
    HostedTimeline out;
    out.dates.reserve(timeline->entries.size());
    for (const auto& entry : timeline->entries) out.dates.push_back(entry.date);
    if (request == platform::widgetkit::TimelineRequest::timeline) out.policy = timeline->policy;
    // Inside the lambda the name means the free overloads, not the member being assigned. An index
    // past the last entry throws std::out_of_range.
    out.entryJson = [timeline](std::size_t index) { return entryJson(timeline->entries.at(index)); };
    // The family is copied because the context is a reference that may be gone when a view is
    // asked for.
    out.view = [timeline, family = context.family](std::size_t index, const Services& s,
                                                   const platform::ui::Environment& environment) {
        return ViewType{family, timeline->entries.at(index)}.body(s, environment);
    };
    return out;
}

} // namespace

const std::vector<HostedSurface>& MetronomeWidgetsBundle::surfaces() {
    using enum ActivityPresentationKind;
    // New widgets go before the Live Activity, since activity() takes the last element.
    static const std::vector<HostedSurface> table{
        HostedWidget{MetronomeControlWidget().body(),
                     requestTimeline<MetronomeControlTimelineProvider, MetronomeControlWidgetView>},
        HostedWidget{MetronomePresetsWidget().body(),
                     requestTimeline<MetronomePresetsTimelineProvider, MetronomePresetsWidgetView>},
        HostedWidget{MetronomePracticeWidget().body(),
                     requestTimeline<MetronomePracticeTimelineProvider, MetronomePracticeWidgetView>},
        HostedWidget{MetronomeLockScreenWidget().body(),
                     requestTimeline<MetronomeLockScreenTimelineProvider, MetronomeLockScreenWidgetView>},
        HostedActivity{MetronomeLiveActivityWidget().body(), "LiveActivity", {lockScreen, expanded, compact, minimal}},
    };
    return table;
}

const HostedWidget* MetronomeWidgetsBundle::widget(std::string_view kind) {
    for (const auto& surface : surfaces()) {
        const auto* widget = std::get_if<HostedWidget>(&surface);
        // The Live Activity's own kind also ends in null, because get_if skips it.
        if (widget != nullptr && widget->configuration.kind == kind) return widget;
    }
    return nullptr;
}

const HostedActivity& MetronomeWidgetsBundle::activity() {
    // The table ends with it.
    return std::get<HostedActivity>(surfaces().back());
}

std::vector<platform::widgetkit::WidgetConfiguration> MetronomeWidgetsBundle::body() const {
    std::vector<platform::widgetkit::WidgetConfiguration> out;
    for (const auto& surface : surfaces()) {
        // The generic lambda needs a `configuration` member in both alternatives; the table keeps
        // its own copy.
        std::visit([&out](const auto& hosted) { out.emplace_back(hosted.configuration); }, surface);
    }
    return out;
}

} // namespace metronome
