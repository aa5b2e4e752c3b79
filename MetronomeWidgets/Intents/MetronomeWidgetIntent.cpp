/*
 * Supplies what the intents have in common: descriptions of shared parameters, the metadata
 * record, and the check that turns a refused store write into an exception.
 */
#include "MetronomeWidgets/Intents/MetronomeWidgetIntent.h"

#include "platform/foundation/Error.h"

namespace metronome {

using platform::intents::Conformance;
using platform::intents::IntentParameter;
using platform::intents::ParameterPresentation;
using platform::intents::ParameterType;

namespace IntentParameters {

// The first string is the key the intents use in parameters() and read back in their constructors,
// so the two must stay equal.
IntentParameter subplace() {
    return {"subplace",   "Subplace",    ParameterType::string,
            std::nullopt, std::string(), ParameterPresentation::plainText};
}

IntentParameter presetID() {
    return {"presetID",   "Preset ID",   ParameterType::string,
            std::nullopt, std::string(), ParameterPresentation::plainText};
}

// The default of 1 matches the initial `delta` of AdjustBPMMetronomeWidgetIntent.
IntentParameter delta() {
    return {"delta",      "BPM Delta",     ParameterType::integer,
            std::nullopt, std::int64_t{1}, ParameterPresentation::stepper};
}

std::optional<std::string> subplaceOrNone(const std::string& subplace) {
    if (subplace.empty()) return std::nullopt;
    return subplace;
}

} // namespace IntentParameters

// Throwing undoes nothing already stored, so steps that must follow a partial success, such as
// announcing a new tempo, have to come before this call.
void requireStored(bool stored) {
    if (!stored) {
        throw platform::foundation::Error::failed("cannot write the store: what the intent does was not stored");
    }
}

IntentMetadata intentMetadata(std::string typeName, std::string title, bool openAppWhenRun,
                              std::vector<Conformance> extra, std::vector<IntentParameter> parameters) {
    IntentMetadata metadata;
    metadata.typeName = std::move(typeName);
    metadata.title = {std::move(title), ""};
    metadata.openAppWhenRun = openAppWhenRun;
    metadata.isDiscoverable = false;
    metadata.conformances = {Conformance::appIntent};
    // The base conformance stays first: with playbackConformances() the list is appIntent,
    // audioPlaybackIntent, liveActivityIntent.
    metadata.conformances.insert(metadata.conformances.end(), extra.begin(), extra.end());
    metadata.parameters = std::move(parameters);
    return metadata;
}

std::vector<Conformance> playbackConformances() {
    return {Conformance::audioPlaybackIntent, Conformance::liveActivityIntent};
}

} // namespace metronome
