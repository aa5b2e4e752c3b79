#pragma once

#include <cstdint>
#include <string>

#include "MetronomeWidgets/Intents/MetronomeWidgetIntent.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

namespace metronome {

// Steps the stored tempo from the control widget's tempo buttons.
class AdjustBPMMetronomeWidgetIntent final : public MetronomeWidgetIntent {
public:
    static constexpr std::int64_t minimumTempo = metronome::minimumTempo;
    static constexpr std::int64_t maximumTempo = metronome::maximumTempo;

    std::int64_t delta = 1;
    std::string subplace;

    AdjustBPMMetronomeWidgetIntent() = default;
    AdjustBPMMetronomeWidgetIntent(std::int64_t deltaValue, std::string subplaceText)
        : delta(deltaValue), subplace(std::move(subplaceText)) {}
    explicit AdjustBPMMetronomeWidgetIntent(const ParameterValues& values);

    static const IntentMetadata& staticMetadata();
    const IntentMetadata& metadata() const override { return staticMetadata(); }
    ParameterValues parameters() const override { return {{"delta", delta}, {"subplace", subplace}}; }

    // Stored tempo plus delta, kept within 30...360; the sum never overflows.
    static std::int64_t adjustedTempo(std::int64_t tempo, std::int64_t delta);

    // Changes the stored snapshot's tempo (when one decodes), records the subplace and announces
    // the change. The snapshot is read, changed and written in one store transaction, so a
    // snapshot the app writes meanwhile is never lost: it lands before (and is adjusted) or after.
    IntentResult perform(const Services& services) const override;
};

} // namespace metronome
