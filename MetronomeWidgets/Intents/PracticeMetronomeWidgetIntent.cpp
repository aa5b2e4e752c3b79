/*
 * Starts a practice run through the bridge on the main actor and passes the outcome to handle,
 * without asking for the app to be opened in its metadata.
 */
#include "MetronomeWidgets/Intents/PracticeMetronomeWidgetIntent.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"

namespace metronome {

const IntentMetadata& PracticeMetronomeWidgetIntent::staticMetadata() {
    static const IntentMetadata metadata = intentMetadata("PracticeMetronomeWidgetIntent", "Practice", false,
                                                          playbackConformances(), {IntentParameters::subplace()});
    return metadata;
}

IntentResult PracticeMetronomeWidgetIntent::perform(const Services& services) const {
    const auto place = IntentParameters::subplaceOrNone(subplace);
    // Optional because the value is produced inside the lambda; run must fill it before handle
    // dereferences it.
    std::optional<MetronomeWidgetBridge::PracticeOutcome> outcome;
    services.mainActor.run([&] { outcome = MetronomeWidgetBridge::practice(place); });
    MetronomeWidgetBridge::handle(services, *outcome, place);
    return {};
}

} // namespace metronome
