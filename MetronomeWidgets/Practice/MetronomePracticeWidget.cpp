/*
 * Configures the practice widget from its kind and three families: small and medium, plus the
 * accessory rectangular one for the lock screen.
 */
#include "MetronomeWidgets/Practice/MetronomePracticeWidget.h"

#include "MetronomeWidgets/Kit/StaticWidgetConfiguration.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomePracticeWidget::body() const {
    return staticWidgetConfiguration(
        kind, {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::accessoryRectangular}, true);
}

} // namespace metronome
