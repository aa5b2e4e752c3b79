/*
 * Forwards a playback toggle to the bridge on the main actor. The subplace is normalised first, so
 * the bridge sees none instead of an empty string, and no outcome is handled afterwards.
 */
#include "MetronomeWidgets/Intents/TogglePlaybackMetronomeWidgetIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"

namespace metronome {

const IntentMetadata& TogglePlaybackMetronomeWidgetIntent::staticMetadata() {
    static const IntentMetadata metadata =
        intentMetadata("TogglePlaybackMetronomeWidgetIntent", "Toggle Metronome Playback", false,
                       playbackConformances(), {IntentParameters::subplace()});
    return metadata;
}

IntentResult TogglePlaybackMetronomeWidgetIntent::perform(const Services& services) const {
    const auto place = IntentParameters::subplaceOrNone(subplace);
    services.mainActor.run([&] { MetronomeWidgetBridge::togglePlayback(place); });
    return {};
}

} // namespace metronome
