#include "MetronomeWidgets/Intents/AdjustBPMMetronomeWidgetIntent.h"

#include <algorithm>
#include <limits>

#include "MetronomeWidgets/SharedState/MetronomeWidgetBPMSignal.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "platform/foundation/Saturating.h"

namespace metronome {

using platform::store::Change;
using platform::store::Data;
using platform::store::Value;

AdjustBPMMetronomeWidgetIntent::AdjustBPMMetronomeWidgetIntent(const ParameterValues& values)
    : delta(platform::intents::integerParameter(values, "delta")),
      subplace(platform::intents::stringParameter(values, "subplace")) {}

const IntentMetadata& AdjustBPMMetronomeWidgetIntent::staticMetadata() {
    static const IntentMetadata metadata = intentMetadata("AdjustBPMMetronomeWidgetIntent", "Adjust Tempo", false, {},
                                                          {IntentParameters::delta(), IntentParameters::subplace()});
    return metadata;
}

std::int64_t AdjustBPMMetronomeWidgetIntent::adjustedTempo(std::int64_t tempo, std::int64_t change) {
    // Overflow only happens far outside the range, on the side of the change.
    return std::clamp(platform::foundation::addSaturating(tempo, change), minimumTempo, maximumTempo);
}

IntentResult AdjustBPMMetronomeWidgetIntent::perform(const Services& services) const {
    const auto now = services.clock.now();
    const bool adjusted = services.appGroup.update(StoreKeys::snapshot, [&](const std::optional<Value>& stored) {
        const auto* data = stored ? std::get_if<Data>(&*stored) : nullptr;
        if (data == nullptr) return Change::keep();
        auto snapshot = MetronomeWidgetStore::decodeSnapshot(*data);
        // Nothing usable stored: nothing is created.
        if (!snapshot) return Change::keep();
        snapshot->bpm = adjustedTempo(snapshot->bpm, delta);
        snapshot->updatedAt = now;
        auto encoded = MetronomeWidgetStore::encodeSnapshot(*snapshot);
        return encoded ? Change::set(std::move(*encoded)) : Change::keep();
    });
    const bool placed =
        MetronomeWidgetStore(services.appGroup).recordTempoSubplace(IntentParameters::subplaceOrNone(subplace));
    // A tempo stored is announced even when where it was changed from was not: the app and the
    // widgets are to show it.
    if (adjusted) MetronomeWidgetBPMSignal::announceTempoChange(services);
    requireStored(adjusted && placed);
    return {};
}

} // namespace metronome
