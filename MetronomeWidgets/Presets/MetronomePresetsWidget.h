#pragma once

#include <string>

#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The home-screen presets widget: the first one or three of the user's presets.
struct MetronomePresetsWidget {
    std::string kind{MetronomeWidgetKind::presets};

    platform::widgetkit::StaticConfiguration body() const;
};

} // namespace metronome
