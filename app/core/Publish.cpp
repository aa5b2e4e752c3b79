/*
 * Turns a set of optional changes into the next stored snapshot. publishChanges works inside the
 * store's update callback: it decodes what is stored or falls back to the sample, passes that base
 * through applyChanges and returns the encoded bytes as the new value. The result and the
 * unreadable flag are captured by reference, which is how the callback's findings reach the
 * outcome.
 */
#include "app/core/Publish.h"

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"

namespace app {

using metronome::MetronomeWidgetStore;

metronome::MetronomeWidgetSnapshot applyChanges(metronome::MetronomeWidgetSnapshot snapshot,
                                                const SnapshotChanges& changes, metronome::Date now) {
    if (changes.bpm) snapshot.bpm = *changes.bpm;
    if (changes.isPlaying) snapshot.isPlaying = *changes.isPlaying;
    if (changes.timeSignature) {
        snapshot.timeSignatureTop = changes.timeSignature->first;
        snapshot.timeSignatureBottom = changes.timeSignature->second;
    }
    if (changes.presets) snapshot.presets = *changes.presets;
    if (changes.totalPresetCount) snapshot.totalPresetCount = *changes.totalPresetCount;
    // Dereferencing the outer optional yields the inner one, so a change given but empty clears
    // the field, and one not given leaves it alone. playbackEndsAt works the same way.
    if (changes.activePresetID) snapshot.activePresetID = *changes.activePresetID;
    if (changes.playbackEndsAt) snapshot.playbackEndsAt = *changes.playbackEndsAt;
    snapshot.updatedAt = changes.updatedAt.value_or(now);
    return snapshot;
}

Published publishChanges(platform::store::UserDefaults& suite, const SnapshotChanges& changes, metronome::Date now,
                         bool replaceUnreadable) {
    Published published;
    bool unreadable = false;
    const bool landed =
        suite.update(metronome::StoreKeys::snapshot, [&](const std::optional<platform::store::Value>& stored) {
            std::optional<metronome::MetronomeWidgetSnapshot> base;
            if (stored && std::holds_alternative<platform::store::Data>(*stored)) {
                base = MetronomeWidgetStore::decodeSnapshot(std::get<platform::store::Data>(*stored));
            }
            // A stored value that is not data leaves base empty just as bytes that do not decode
            // do, so both count as unreadable. An absent key does not: it starts from the sample
            // whatever the flag says.
            if (stored && !base && !replaceUnreadable) {
                unreadable = true;
                return platform::store::Change::keep();
            }
            const platform::foundation::FixedClock clock(now);
            published.snapshot =
                applyChanges(base.value_or(metronome::MetronomeWidgetSnapshot::sample(clock)), changes, now);
            auto data = MetronomeWidgetStore::encodeSnapshot(published.snapshot);
            if (!data) throw platform::foundation::Error::invalid({}, "the snapshot cannot be written as JSON");
            return platform::store::Change::set(std::move(*data));
        });
    using Outcome = Published::Outcome;
    published.outcome = !landed ? Outcome::notWritten : unreadable ? Outcome::storedUnreadable : Outcome::written;
    return published;
}

} // namespace app
