#pragma once

#include <string>

#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The lock-screen widget: a tempo gauge that starts and stops the metronome.
struct MetronomeLockScreenWidget {
    std::string kind{MetronomeWidgetKind::lockScreen};

    platform::widgetkit::StaticConfiguration body() const;
};

} // namespace metronome
