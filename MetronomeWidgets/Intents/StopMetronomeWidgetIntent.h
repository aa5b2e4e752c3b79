#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Stops the metronome; the app does the work.
class StopMetronomeWidgetIntent final : public SubplaceIntent<StopMetronomeWidgetIntent> {
public:
    using SubplaceIntent::SubplaceIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
