#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"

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

namespace metronome {

const std::vector<HostedWidget>& MetronomeWidgetsBundle::widgets() {
    static const std::vector<HostedWidget> table{
        {MetronomeControlWidget().body(),
         requestTimeline<MetronomeControlTimelineProvider, MetronomeControlWidgetView>},
        {MetronomePresetsWidget().body(),
         requestTimeline<MetronomePresetsTimelineProvider, MetronomePresetsWidgetView>},
        {MetronomePracticeWidget().body(),
         requestTimeline<MetronomePracticeTimelineProvider, MetronomePracticeWidgetView>},
        {MetronomeLockScreenWidget().body(),
         requestTimeline<MetronomeLockScreenTimelineProvider, MetronomeLockScreenWidgetView>},
    };
    return table;
}

const HostedWidget* MetronomeWidgetsBundle::widget(std::string_view kind) {
    for (const auto& widget : widgets()) {
        if (widget.configuration.kind == kind) return &widget;
    }
    return nullptr;
}

std::vector<platform::widgetkit::WidgetConfiguration> MetronomeWidgetsBundle::body() const {
    std::vector<platform::widgetkit::WidgetConfiguration> out;
    for (const auto& widget : widgets()) out.emplace_back(widget.configuration);
    out.emplace_back(MetronomeLiveActivityWidget().body());
    return out;
}

} // namespace metronome
