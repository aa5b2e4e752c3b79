#pragma once

#include <cstdint>

#include "MetronomeWidgets/LockScreen/MetronomeLockScreenTimelineProvider.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/ui/View.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace metronome {

// The tempo as a ring between 30 and 360 with the play or pause glyph in the middle and the tempo
// number in the ring's opening.
struct MetronomeLockScreenCircularGauge {
    std::int64_t bpm;
    bool isPlaying;

    platform::ui::View body() const;
};

// How the lock-screen toggle is drawn: the gauge for its state, tappable over its whole circle.
struct MetronomeLockScreenCircularToggleStyle {
    std::int64_t bpm;

    platform::ui::View body(bool isOn) const;
};

// The accessory circular widget: the gauge, itself a play/stop toggle once onboarding is done.
struct MetronomeLockScreenWidgetView {
    // The widget has one family; the view does not read it.
    platform::widgetkit::WidgetFamily family;
    MetronomeLockScreenEntry entry;

    // Reads the onboarding flag once: before onboarding the gauge is a picture.
    platform::ui::View body(const Services& services, const platform::ui::Environment& environment) const;
};

} // namespace metronome
