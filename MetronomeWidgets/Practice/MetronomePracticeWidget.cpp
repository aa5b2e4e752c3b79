#include "MetronomeWidgets/Practice/MetronomePracticeWidget.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomePracticeWidget::body() const {
    platform::widgetkit::StaticConfiguration configuration;
    configuration.kind = kind;
    configuration.displayName = {"MetronomePracticeWidget.gallery.displayName", "MetronomePracticeWidget"};
    configuration.description = {"MetronomePracticeWidget.gallery.description", "MetronomePracticeWidget"};
    configuration.supportedFamilies = {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::accessoryRectangular};
    configuration.contentMarginsDisabled = true;
    return configuration;
}

} // namespace metronome
