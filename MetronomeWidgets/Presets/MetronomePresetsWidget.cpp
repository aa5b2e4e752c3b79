#include "MetronomeWidgets/Presets/MetronomePresetsWidget.h"

namespace metronome {

using platform::widgetkit::WidgetFamily;

platform::widgetkit::StaticConfiguration MetronomePresetsWidget::body() const {
    platform::widgetkit::StaticConfiguration configuration;
    configuration.kind = kind;
    configuration.displayName = {"MetronomePresetsWidget.gallery.displayName", "MetronomePresetsWidget"};
    configuration.description = {"MetronomePresetsWidget.gallery.description", "MetronomePresetsWidget"};
    configuration.supportedFamilies = {WidgetFamily::systemMedium, WidgetFamily::systemLarge};
    configuration.contentMarginsDisabled = true;
    return configuration;
}

} // namespace metronome
