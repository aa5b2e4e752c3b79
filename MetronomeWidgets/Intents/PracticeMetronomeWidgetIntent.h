#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Asks the app to start a practice run.
class PracticeMetronomeWidgetIntent final : public SubplaceIntent<PracticeMetronomeWidgetIntent> {
public:
    using SubplaceIntent::SubplaceIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
