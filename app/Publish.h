#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "platform/foundation/Clock.h"

namespace app {

// What `publish` changes; every field left empty keeps the stored value (or the sample's).
struct SnapshotChanges {
    std::optional<std::int64_t> bpm;
    std::optional<bool> isPlaying;
    std::optional<std::pair<std::int64_t, std::int64_t>> timeSignature;
    std::optional<std::vector<metronome::PresetItem>> presets;
    std::optional<std::int64_t> totalPresetCount;
    // Outer optional: given or not; inner: the new value or cleared.
    std::optional<std::optional<metronome::UUID>> activePresetID;
    std::optional<std::optional<metronome::Date>> playbackEndsAt;
    std::optional<metronome::Date> updatedAt;
};

// The snapshot the app writes: `base` with the changes applied; `updatedAt` is `now` unless given.
metronome::MetronomeWidgetSnapshot applyChanges(metronome::MetronomeWidgetSnapshot base, const SnapshotChanges& changes,
                                                metronome::Date now);

// Reads "TOP/BOTTOM"; throws UsageError.
std::pair<std::int64_t, std::int64_t> parseTimeSignature(const std::string& text);

// Reads a JSON array of presets from a file; throws UsageError.
std::vector<metronome::PresetItem> readPresetsFile(const std::string& path);

} // namespace app
