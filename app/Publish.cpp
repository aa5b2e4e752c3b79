/*
 * Turns the input of a publish into snapshot data: one function lays the given changes over a
 * snapshot, the others parse a time signature and a presets file. Text of the wrong form ends in a
 * UsageError that names the option.
 */
#include "app/Publish.h"

#include <fstream>
#include <sstream>

#include "platform/cli/CommandLine.h"
#include "platform/foundation/Json.h"

namespace app {

using platform::cli::UsageError;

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
    // Dereferencing removes only the outer optional: an outer value holding an empty inner one
    // clears the stored preset, while an empty outer one keeps it. The playback end works the same
    // way.
    if (changes.activePresetID) snapshot.activePresetID = *changes.activePresetID;
    if (changes.playbackEndsAt) snapshot.playbackEndsAt = *changes.playbackEndsAt;
    snapshot.updatedAt = changes.updatedAt.value_or(now);
    return snapshot;
}

std::pair<std::int64_t, std::int64_t> parseTimeSignature(const std::string& text) {
    // Splits at the first slash: 6/8 gives 6 and 8, while 6/8/2 hands "8/2" to the number parser.
    const auto slash = text.find('/');
    if (slash == std::string::npos) throw UsageError("--time-signature: \"" + text + "\" is not TOP/BOTTOM");
    return {platform::cli::parseInt64(text.substr(0, slash), "--time-signature"),
            platform::cli::parseInt64(text.substr(slash + 1), "--time-signature")};
}

std::vector<metronome::PresetItem> readPresetsFile(const std::string& path) {
    const std::string text = platform::cli::readInputFile(path, "--presets");
    try {
        return platform::json::decode<std::vector<metronome::PresetItem>>(text);
    } catch (const platform::json::DecodingError& e) {
        // Puts the option and the path before the decoder's message, so the user sees which file
        // failed.
        throw UsageError("--presets: " + path + ": " + e.what());
    }
}

} // namespace app
