/*
 * Parses the preset id, has the bridge play that preset on the main actor, then gives the outcome
 * to the bridge's handle step.
 */
#include "MetronomeWidgets/Intents/PlayPresetMetronomeWidgetIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"

namespace metronome {

const IntentMetadata& PlayPresetMetronomeWidgetIntent::staticMetadata() {
    static const IntentMetadata metadata =
        intentMetadata("PlayPresetMetronomeWidgetIntent", "Play Preset", false, playbackConformances(),
                       {IntentParameters::presetID(), IntentParameters::subplace()});
    return metadata;
}

IntentResult PlayPresetMetronomeWidgetIntent::perform(const Services& services) const {
    const auto preset = UUID::parse(presetID);
    // An id that does not parse ends the intent quietly, since perform must never throw.
    if (!preset) return {};
    const auto place = IntentParameters::subplaceOrNone(subplace);
    std::optional<MetronomeWidgetBridge::PracticeOutcome> outcome;
    services.mainActor.run([&] { outcome = MetronomeWidgetBridge::playPreset(*preset, place); });
    // The lambda must have run by now, because outcome is dereferenced unchecked.
    MetronomeWidgetBridge::handle(services, *outcome, place);
    return {};
}

} // namespace metronome
