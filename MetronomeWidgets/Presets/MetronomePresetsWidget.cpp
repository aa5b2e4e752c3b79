/*
 * Offers the presets widget in the medium and large home-screen families, under the kind
 * `MetronomeWidgetKind::presets` unless another is set.
 */
#include "MetronomeWidgets/Presets/MetronomePresetsWidget.h"

#include "MetronomeWidgets/Kit/StaticWidgetConfiguration.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomePresetsWidget::body() const {
    return staticWidgetConfiguration(kind, {WidgetFamily::systemMedium, WidgetFamily::systemLarge}, true);
}

} // namespace metronome
