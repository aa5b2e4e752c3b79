/*
 * Leaves a practice request, with the optional subplace, in the store built on the app group, and
 * returns an empty result; the practice run itself is not started here.
 */
#include "MetronomeWidgets/Intents/PracticeMetronomeWidgetOpenAppIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

const IntentMetadata& PracticeMetronomeWidgetOpenAppIntent::staticMetadata() {
    // A function-local static, so later calls return a reference to the same object.
    static const IntentMetadata metadata = intentMetadata("PracticeMetronomeWidgetOpenAppIntent", "Practice in App",
                                                          true, {}, {IntentParameters::subplace()});
    return metadata;
}

IntentResult PracticeMetronomeWidgetOpenAppIntent::perform(const Services& services) const {
    requireStored(
        MetronomeWidgetStore(services.appGroup)
            .recordPendingAction(MetronomeWidgetPendingAction::practice(), IntentParameters::subplaceOrNone(subplace)));
    return {};
}

} // namespace metronome
