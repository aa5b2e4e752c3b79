/*
 * Toggles one preset through the bridge on the main actor and gives the outcome to handle, which
 * runs after the main-actor step and outside it.
 */
#include "MetronomeWidgets/Intents/TogglePresetPlaybackMetronomeWidgetIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"

namespace metronome {

const IntentMetadata& TogglePresetPlaybackMetronomeWidgetIntent::staticMetadata() {
    static const IntentMetadata metadata =
        intentMetadata("TogglePresetPlaybackMetronomeWidgetIntent", "Toggle Preset Playback", false,
                       playbackConformances(), {IntentParameters::presetID(), IntentParameters::subplace()});
    return metadata;
}

IntentResult TogglePresetPlaybackMetronomeWidgetIntent::perform(const Services& services) const {
    const auto preset = UUID::parse(presetID);
    // Without a valid preset id there is nothing to toggle, so neither the bridge nor handle is
    // called.
    if (!preset) return {};
    const auto place = IntentParameters::subplaceOrNone(subplace);
    std::optional<MetronomeWidgetBridge::PracticeOutcome> outcome;
    // Captures by reference, so run must finish the lambda before returning.
    services.mainActor.run([&] { outcome = MetronomeWidgetBridge::togglePresetPlayback(*preset, place); });
    MetronomeWidgetBridge::handle(services, *outcome, place);
    return {};
}

} // namespace metronome
