#pragma once

#include "MetronomeWidgets/Intents/IntentShapes.h"

namespace metronome {

// Opens the app to start a practice run.
class PracticeMetronomeWidgetOpenAppIntent final : public SubplaceIntent<PracticeMetronomeWidgetOpenAppIntent> {
public:
    using SubplaceIntent::SubplaceIntent;
    static const IntentMetadata& staticMetadata();
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
