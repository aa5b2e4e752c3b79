#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/UUID.h"

namespace metronome {

using platform::foundation::Date;
using platform::foundation::UUID;

// The tempi the metronome plays, in beats per minute: the app keeps its tempo in this range, and
// so do the widgets' tempo steps.
inline constexpr std::int64_t minimumTempo = 30;
inline constexpr std::int64_t maximumTempo = 360;

// The metronome state the app publishes for the widgets.
struct MetronomeWidgetSnapshot {
    // One of the user's presets.
    struct PresetItem {
        UUID id;
        std::string displayName;
        std::int64_t bpm = 0;
        std::int64_t timeSignatureTop = 0;
        std::int64_t timeSignatureBottom = 0;
        // Name of the image asset showing the preset's subdivision, e.g. "Subdivisions/4_1".
        std::string subdivisionImageName;
        // One accent level per beat of the bar, as the app defines them.
        std::vector<std::int64_t> accents;

        bool operator==(const PresetItem&) const = default;
    };

    std::int64_t bpm = 0;
    // As the app reports it; the widgets correct it with the liveness rule.
    bool isPlaying = false;
    std::int64_t timeSignatureTop = 0;
    std::int64_t timeSignatureBottom = 0;
    std::vector<PresetItem> presets;
    // How many presets the user has in all; may exceed presets.size().
    std::int64_t totalPresetCount = 0;
    std::optional<UUID> activePresetID;
    Date updatedAt;
    // From this moment on the playback is over.
    std::optional<Date> playbackEndsAt;

    bool operator==(const MetronomeWidgetSnapshot&) const = default;

    // True exactly when playing and `id` is the active preset.
    bool isPlayingPreset(const UUID& id) const;

    // Fixed stand-ins, created once per process on first use; their `updatedAt` is the clock's
    // time at that first use.
    static const MetronomeWidgetSnapshot& sample(const platform::foundation::Clock& clock);
    static const MetronomeWidgetSnapshot& empty(const platform::foundation::Clock& clock);
};

using PresetItem = MetronomeWidgetSnapshot::PresetItem;

void to_json(platform::json::Json& json, const MetronomeWidgetSnapshot::PresetItem& preset);
void from_json(const platform::json::Decoder& decoder, MetronomeWidgetSnapshot::PresetItem& preset);
void to_json(platform::json::Json& json, const MetronomeWidgetSnapshot& snapshot);
void from_json(const platform::json::Decoder& decoder, MetronomeWidgetSnapshot& snapshot);

} // namespace metronome
