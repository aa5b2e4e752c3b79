#pragma once

#include "MetronomeWidgets/Presets/MetronomePresetsEntry.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/ui/View.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace metronome {

// A preset's play or pause glyph in its 24-point square (the play glyph nudged right by 1).
struct PresetTransportIcon {
    bool isPlaying;

    platform::ui::View body() const;
};

// How a preset's transport toggle is drawn: the icon for its state, tappable over its square.
struct PresetPlayPauseToggleStyle {
    platform::ui::View body(bool isOn) const;
};

// The home-screen presets widget: under a tagline, the first preset (medium) or the first three
// (large) as cards with a play/pause toggle each, the large family's count of further presets,
// or an empty card when there is none to show.
struct MetronomePresetsWidgetView {
    platform::widgetkit::WidgetFamily family;
    MetronomePresetsEntry entry;

    // Reads the onboarding flag once: before onboarding no card links and no toggle runs.
    platform::ui::View body(const Services& services, const platform::ui::Environment& environment) const;
};

} // namespace metronome
