#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidget.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomeLockScreenWidget::body() const {
    platform::widgetkit::StaticConfiguration configuration;
    configuration.kind = kind;
    configuration.displayName = {"MetronomeLockScreenWidget.gallery.displayName", "MetronomeLockScreenWidget"};
    configuration.description = {"MetronomeLockScreenWidget.gallery.description", "MetronomeLockScreenWidget"};
    configuration.supportedFamilies = {WidgetFamily::accessoryCircular};
    // The lock screen keeps the system's content margins.
    configuration.contentMarginsDisabled = false;
    return configuration;
}

} // namespace metronome
