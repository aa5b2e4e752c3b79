#pragma once

#include <string>

#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// The practice widget: this week's practice, on the home screen and the lock screen.
struct MetronomePracticeWidget {
    std::string kind{MetronomeWidgetKind::practice};

    platform::widgetkit::StaticConfiguration body() const;
};

} // namespace metronome
