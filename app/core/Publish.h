#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "platform/store/UserDefaults.h"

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

// What became of a publish.
struct [[nodiscard]] Published {
    enum class Outcome {
        // `snapshot` is what the store holds now.
        written,
        // The store did not take it.
        notWritten,
        // The stored snapshot does not read, and it was not to be replaced: nothing was written.
        storedUnreadable,
    };
    Outcome outcome = Outcome::notWritten;
    metronome::MetronomeWidgetSnapshot snapshot;
};

// Publishes the stored snapshot (the sample's when none is stored) with `changes` applied, read,
// changed and written in one transaction, so that nothing written meanwhile is lost. A stored
// snapshot that does not read is replaced (by the sample's, changed) only when
// `replaceUnreadable`: it would lose all its fields, the user's presets among them. Throws
// platform::foundation::Error when the snapshot cannot be written as JSON.
Published publishChanges(platform::store::UserDefaults& suite, const SnapshotChanges& changes, metronome::Date now,
                         bool replaceUnreadable);

} // namespace app
