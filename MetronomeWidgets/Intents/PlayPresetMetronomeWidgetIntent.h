#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Asks the app to play a preset.
class PlayPresetMetronomeWidgetIntent final : public PresetIntent<PlayPresetMetronomeWidgetIntent> {
public:
    using PresetIntent::PresetIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
