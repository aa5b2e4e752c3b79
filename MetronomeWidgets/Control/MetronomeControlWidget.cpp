#include "MetronomeWidgets/Control/MetronomeControlWidget.h"

#include "MetronomeWidgets/Bundle/WidgetConfiguration.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomeControlWidget::body() const {
    return widgetConfiguration(kind, {WidgetFamily::systemSmall, WidgetFamily::systemMedium}, true);
}

} // namespace metronome
