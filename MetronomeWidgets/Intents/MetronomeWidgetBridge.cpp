#include "MetronomeWidgets/Intents/MetronomeWidgetBridge.h"

#include "MetronomeWidgets/Intents/MetronomeWidgetIntent.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome::MetronomeWidgetBridge {

// Starting, stopping and toggling playback or the Live Activity happen in the app's own
// versions of these intents; here there is nothing to do.
void togglePlayback(const std::optional<std::string>&) {}
void stop(const std::optional<std::string>&) {}
void toggleLiveActivity() {}

PracticeOutcome togglePresetPlayback(const platform::foundation::UUID&, const std::optional<std::string>&) {
    return PracticeOutcome::startedInBackground();
}

PracticeOutcome playPreset(const platform::foundation::UUID& preset, const std::optional<std::string>&) {
    return PracticeOutcome::needsForeground(MetronomeWidgetPendingAction::playPreset(preset));
}

PracticeOutcome practice(const std::optional<std::string>&) {
    return PracticeOutcome::needsForeground(MetronomeWidgetPendingAction::practice());
}

void handle(const Services& services, const PracticeOutcome& outcome, const std::optional<std::string>& subplace) {
    if (outcome.kind == PracticeOutcome::Case::needsForeground && outcome.action) {
        requireStored(MetronomeWidgetStore(services.appGroup).recordPendingAction(outcome.action, subplace));
    }
}

} // namespace metronome::MetronomeWidgetBridge
