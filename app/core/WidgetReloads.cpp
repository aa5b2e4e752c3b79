#include "app/core/WidgetReloads.h"

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"

namespace app {
namespace {

// Whether a widget of `kind` reads what `change` changed. The bundle does not say what each widget
// reads, so one widget is named here: the practice widget shows the statistics and the run, and
// nothing of the snapshot; every other widget shows the snapshot (and, from the heartbeat, whether
// the metronome is live), never the statistics alone.
bool reads(std::string_view kind, StoreChange change) {
    const bool practiceWidget = kind == metronome::MetronomeWidgetKind::practice;
    switch (change) {
    case StoreChange::snapshot: return !practiceWidget;
    case StoreChange::practiceStats: return practiceWidget;
    case StoreChange::practiceRun:
    case StoreChange::anything: return true;
    }
    return true;
}

} // namespace

std::vector<std::string_view> kindsToReload(StoreChange change) {
    std::vector<std::string_view> kinds;
    for (const auto& surface : metronome::MetronomeWidgetsBundle::surfaces()) {
        // The Live Activity is no widget: it is not reloaded, the app updates it.
        const auto* widget = std::get_if<metronome::HostedWidget>(&surface);
        if (widget && reads(widget->configuration.kind, change)) kinds.emplace_back(widget->configuration.kind);
    }
    return kinds;
}

} // namespace app
