#pragma once

#include <string>
#include <vector>

#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// A widget's static configuration: its kind names its gallery texts ("<kind>.gallery.displayName"
// and ".description", in the table named after it).
platform::widgetkit::StaticConfiguration
staticWidgetConfiguration(const std::string& kind, std::vector<platform::widgetkit::WidgetFamily> families,
                          bool contentMarginsDisabled);

} // namespace metronome
