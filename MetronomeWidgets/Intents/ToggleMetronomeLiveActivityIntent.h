#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Pauses or resumes from the Live Activity; the app does the work.
class ToggleMetronomeLiveActivityIntent final : public PlainIntent<ToggleMetronomeLiveActivityIntent> {
public:
    using PlainIntent::PlainIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
