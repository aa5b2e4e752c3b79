#pragma once

#include <memory>
#include <optional>
#include <string>

#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/UUID.h"
#include "platform/intents/AppIntent.h"

namespace metronome {

using platform::foundation::UUID;
using platform::intents::IntentMetadata;
using platform::intents::IntentResult;
using platform::intents::ParameterValues;

// What every intent of the extension is: a value with its parameters, performed against the
// services of the process that runs it.
class MetronomeWidgetIntent {
public:
    virtual ~MetronomeWidgetIntent() = default;
    virtual const IntentMetadata& metadata() const = 0;
    virtual ParameterValues parameters() const = 0;
    // What cannot be done is skipped silently (a preset id that is none, no snapshot to change);
    // a write the app group does not take throws foundation::Error (failed), as requireStored.
    virtual IntentResult perform(const Services& services) const = 0;

    // What a control bound to this intent carries: the type and the parameter values.
    platform::intents::IntentAction action() const { return {metadata().typeName, parameters()}; }
};

// The parameters the intents share.
namespace IntentParameters {
platform::intents::IntentParameter subplace();
platform::intents::IntentParameter presetID();
platform::intents::IntentParameter delta();

// An empty subplace counts as none.
std::optional<std::string> subplaceOrNone(const std::string& subplace);
} // namespace IntentParameters

// A write of an intent the app group did not take fails the intent (foundation::Error, failed):
// whoever ran it must not show as done what was not stored.
void requireStored(bool stored);

// Fills in the metadata every intent shares: discoverable by nobody, titled by its English title
// in the default table, conforming to AppIntent plus `extra`.
IntentMetadata intentMetadata(std::string typeName, std::string title, bool openAppWhenRun,
                              std::vector<platform::intents::Conformance> extra,
                              std::vector<platform::intents::IntentParameter> parameters);

// The conformances of the intents that change playback or the Live Activity.
std::vector<platform::intents::Conformance> playbackConformances();

} // namespace metronome
