/*
 * Forwards a stop request to the bridge on the main actor, with an empty subplace passed as none.
 * Nothing is kept from the call, so no handle step follows as it does for practice.
 */
#include "MetronomeWidgets/Intents/StopMetronomeWidgetIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"

namespace metronome {

const IntentMetadata& StopMetronomeWidgetIntent::staticMetadata() {
    static const IntentMetadata metadata = intentMetadata("StopMetronomeWidgetIntent", "Stop Metronome", false,
                                                          playbackConformances(), {IntentParameters::subplace()});
    return metadata;
}

IntentResult StopMetronomeWidgetIntent::perform(const Services& services) const {
    const auto place = IntentParameters::subplaceOrNone(subplace);
    services.mainActor.run([&] { MetronomeWidgetBridge::stop(place); });
    return {};
}

} // namespace metronome
