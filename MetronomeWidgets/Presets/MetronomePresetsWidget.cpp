#include "MetronomeWidgets/Presets/MetronomePresetsWidget.h"

#include "MetronomeWidgets/Bundle/WidgetConfiguration.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomePresetsWidget::body() const {
    return widgetConfiguration(kind, {WidgetFamily::systemMedium, WidgetFamily::systemLarge}, true);
}

} // namespace metronome
