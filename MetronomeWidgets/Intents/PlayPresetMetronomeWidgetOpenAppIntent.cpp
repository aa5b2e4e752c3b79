/*
 * Turns the intent's preset id into a pending action in the app group's store, where an unusable
 * id still produces a request rather than ending the call.
 */
#include "MetronomeWidgets/Intents/PlayPresetMetronomeWidgetOpenAppIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

const IntentMetadata& PlayPresetMetronomeWidgetOpenAppIntent::staticMetadata() {
    static const IntentMetadata metadata =
        intentMetadata("PlayPresetMetronomeWidgetOpenAppIntent", "Play Preset in App", true, {},
                       {IntentParameters::presetID(), IntentParameters::subplace()});
    return metadata;
}

IntentResult PlayPresetMetronomeWidgetOpenAppIntent::perform(const Services& services) const {
    const auto place = IntentParameters::subplaceOrNone(subplace);
    const auto preset = UUID::parse(presetID);
    // An id that does not parse, such as "abc", records openPresets instead, with the same
    // subplace; the optional is dereferenced only when parsing succeeded.
    const auto action =
        preset ? MetronomeWidgetPendingAction::playPreset(*preset) : MetronomeWidgetPendingAction::openPresets();
    requireStored(MetronomeWidgetStore(services.appGroup).recordPendingAction(action, place));
    return {};
}

} // namespace metronome
