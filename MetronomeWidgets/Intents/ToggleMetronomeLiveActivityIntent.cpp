/*
 * Passes a toggle to the bridge on the main actor. The intent has no parameters, so its metadata
 * lists none and the lambda captures nothing.
 */
#include "MetronomeWidgets/Intents/ToggleMetronomeLiveActivityIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"

namespace metronome {

const IntentMetadata& ToggleMetronomeLiveActivityIntent::staticMetadata() {
    static const IntentMetadata metadata =
        intentMetadata("ToggleMetronomeLiveActivityIntent", "Toggle Metronome", false, playbackConformances(), {});
    return metadata;
}

IntentResult ToggleMetronomeLiveActivityIntent::perform(const Services& services) const {
    services.mainActor.run([] { MetronomeWidgetBridge::toggleLiveActivity(); });
    return {};
}

} // namespace metronome
