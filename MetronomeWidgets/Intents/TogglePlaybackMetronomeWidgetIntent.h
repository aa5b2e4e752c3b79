#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Starts or stops the metronome from the control and lock-screen widgets; the app does the work.
class TogglePlaybackMetronomeWidgetIntent final : public SubplaceIntent<TogglePlaybackMetronomeWidgetIntent> {
public:
    using SubplaceIntent::SubplaceIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
