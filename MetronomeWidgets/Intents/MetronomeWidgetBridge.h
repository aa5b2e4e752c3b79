#pragma once

#include <optional>
#include <string>

#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "MetronomeWidgets/SharedState/Services.h"

namespace metronome {

// The extension-side steps between an intent and the app. They run on the main actor; in the
// extension their results are fixed, since playing and practising are the app's work.
namespace MetronomeWidgetBridge {

struct PracticeOutcome {
    enum class Case { needsForeground, startedInBackground };
    Case kind;
    // The request for the app, with `needsForeground`.
    std::optional<MetronomeWidgetPendingAction> action;

    static PracticeOutcome needsForeground(MetronomeWidgetPendingAction a) { return {Case::needsForeground, a}; }
    static PracticeOutcome startedInBackground() { return {Case::startedInBackground, std::nullopt}; }
    bool operator==(const PracticeOutcome&) const = default;
};

void togglePlayback(const std::optional<std::string>& subplace);
void stop(const std::optional<std::string>& subplace);
void toggleLiveActivity();
PracticeOutcome togglePresetPlayback(const platform::foundation::UUID& preset,
                                     const std::optional<std::string>& subplace);
PracticeOutcome playPreset(const platform::foundation::UUID& preset, const std::optional<std::string>& subplace);
PracticeOutcome practice(const std::optional<std::string>& subplace);

// A `needsForeground` outcome leaves its action for the app, with the subplace; throws as
// requireStored when the app group does not take it.
void handle(const Services& services, const PracticeOutcome& outcome, const std::optional<std::string>& subplace);

} // namespace MetronomeWidgetBridge
} // namespace metronome
