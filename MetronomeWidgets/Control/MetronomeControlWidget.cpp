/*
 * Describes the control widget to the host: its kind and the small and medium home-screen families
 * it offers.
 */
#include "MetronomeWidgets/Control/MetronomeControlWidget.h"

#include "MetronomeWidgets/Kit/StaticWidgetConfiguration.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomeControlWidget::body() const {
    return staticWidgetConfiguration(kind, {WidgetFamily::systemSmall, WidgetFamily::systemMedium}, true);
}

} // namespace metronome
