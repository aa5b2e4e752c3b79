#pragma once

#include <string>

#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The home-screen control widget: tempo, time signature, play/stop and tempo steps.
struct MetronomeControlWidget {
    std::string kind{MetronomeWidgetKind::control};

    platform::widgetkit::StaticConfiguration body() const;
};

} // namespace metronome
