/*
 * Declares an intent that takes its parameters and constructors from SubplaceIntent and adds its
 * own metadata and perform step.
 */
#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Opens the app's presets screen.
class OpenPresetsMetronomeWidgetIntent final : public SubplaceIntent<OpenPresetsMetronomeWidgetIntent> {
public:
    using SubplaceIntent::SubplaceIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
