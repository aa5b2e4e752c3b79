/*
 * Announces a changed tempo through one notification and two timeline reloads; the presets
 * widget's kind is not among those reloaded.
 */
#include "MetronomeWidgets/SharedState/MetronomeWidgetBPMSignal.h"

#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"

namespace metronome {

void MetronomeWidgetBPMSignal::announceTempoChange(const Services& services) {
    services.notifyCenter.post(notificationName);
    services.widgetCenter.reloadTimelines(MetronomeWidgetKind::control);
    services.widgetCenter.reloadTimelines(MetronomeWidgetKind::lockScreen);
}

} // namespace metronome
