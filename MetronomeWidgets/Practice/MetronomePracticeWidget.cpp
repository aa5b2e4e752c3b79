#include "MetronomeWidgets/Practice/MetronomePracticeWidget.h"

#include "MetronomeWidgets/Bundle/WidgetConfiguration.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomePracticeWidget::body() const {
    return widgetConfiguration(
        kind, {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::accessoryRectangular}, true);
}

} // namespace metronome
