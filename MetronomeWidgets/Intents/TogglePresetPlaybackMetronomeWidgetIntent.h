#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Plays or pauses a preset from the presets widget; the app does the work.
class TogglePresetPlaybackMetronomeWidgetIntent final : public PresetIntent<TogglePresetPlaybackMetronomeWidgetIntent> {
public:
    using PresetIntent::PresetIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
