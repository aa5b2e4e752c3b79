/*
 * Leaves a request to open the presets, with the optional subplace, in the store built on the app
 * group, and returns an empty result; no screen is opened from here.
 */
#include "MetronomeWidgets/Intents/OpenPresetsMetronomeWidgetIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

const IntentMetadata& OpenPresetsMetronomeWidgetIntent::staticMetadata() {
    // Built on the first call and reused afterwards, so the returned reference stays valid.
    static const IntentMetadata metadata =
        intentMetadata("OpenPresetsMetronomeWidgetIntent", "Open Presets", true, {}, {IntentParameters::subplace()});
    return metadata;
}

IntentResult OpenPresetsMetronomeWidgetIntent::perform(const Services& services) const {
    requireStored(MetronomeWidgetStore(services.appGroup)
                      .recordPendingAction(MetronomeWidgetPendingAction::openPresets(),
                                           IntentParameters::subplaceOrNone(subplace)));
    return {};
}

} // namespace metronome
