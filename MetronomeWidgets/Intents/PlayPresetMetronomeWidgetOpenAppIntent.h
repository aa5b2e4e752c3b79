#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Opens the app to play a preset, or at its presets screen when the id is not a preset id.
class PlayPresetMetronomeWidgetOpenAppIntent final : public PresetIntent<PlayPresetMetronomeWidgetOpenAppIntent> {
public:
    using PresetIntent::PresetIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
