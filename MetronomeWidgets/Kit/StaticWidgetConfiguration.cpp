/*
 * Fills in a widget configuration from its kind and the caller's choices. The kind doubles as
 * string table name and key prefix, so changing it also changes where the gallery texts are looked
 * up.
 */
#include "MetronomeWidgets/Kit/StaticWidgetConfiguration.h"

namespace metronome {

platform::widgetkit::StaticConfiguration
staticWidgetConfiguration(const std::string& kind, std::vector<platform::widgetkit::WidgetFamily> families,
                          bool contentMarginsDisabled) {
    platform::widgetkit::StaticConfiguration configuration;
    configuration.kind = kind;
    configuration.displayName = {kind + ".gallery.displayName", kind};
    configuration.description = {kind + ".gallery.description", kind};
    configuration.supportedFamilies = std::move(families);
    configuration.contentMarginsDisabled = contentMarginsDisabled;
    return configuration;
}

} // namespace metronome
