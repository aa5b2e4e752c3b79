#include "MetronomeWidgets/Control/MetronomeControlWidget.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomeControlWidget::body() const {
    platform::widgetkit::StaticConfiguration configuration;
    configuration.kind = kind;
    configuration.displayName = {"MetronomeControlWidget.gallery.displayName", "MetronomeControlWidget"};
    configuration.description = {"MetronomeControlWidget.gallery.description", "MetronomeControlWidget"};
    configuration.supportedFamilies = {WidgetFamily::systemSmall, WidgetFamily::systemMedium};
    configuration.contentMarginsDisabled = true;
    return configuration;
}

} // namespace metronome
