#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidget.h"

#include "MetronomeWidgets/Kit/StaticWidgetConfiguration.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomeLockScreenWidget::body() const {
    // The lock screen keeps the system's content margins.
    return staticWidgetConfiguration(kind, {WidgetFamily::accessoryCircular}, false);
}

} // namespace metronome
