/*
 * Derives what the Live Activity shows from the app's snapshot and today's practice seconds. It
 * reads no store or clock, so equal arguments give equal content.
 */
#include "app/core/ActivityContent.h"

#include <algorithm>
#include <vector>

namespace app {
namespace {

std::vector<metronome::LiveActivityAccentKind> accentsOf(const metronome::MetronomeWidgetSnapshot& snapshot) {
    using Accent = metronome::LiveActivityAccentKind;
    std::vector<Accent> accents;
    for (const auto& preset : snapshot.presets) {
        if (snapshot.activePresetID && preset.id == *snapshot.activePresetID) {
            for (const auto level : preset.accents) {
                // Levels 2, 1, 0 become hard downbeat, beat, pause; anything above 2 counts as 2
                // and anything below 1 as a pause.
                accents.push_back(level >= 2 ? Accent::hardDownbeat : level == 1 ? Accent::beat : Accent::pause);
            }
            // Returns even when the preset has no accents, so the list may be empty.
            return accents;
        }
    }
    // Keeps the list between 1 and 32 long: a top of 0 gives a lone downbeat.
    const auto beats = std::clamp<std::int64_t>(snapshot.timeSignatureTop, 1, 32);
    for (std::int64_t i = 0; i < beats; ++i) accents.push_back(i == 0 ? Accent::hardDownbeat : Accent::beat);
    return accents;
}

} // namespace

metronome::ContentState activityContent(const metronome::MetronomeWidgetSnapshot& snapshot, std::int64_t practisedToday,
                                        metronome::Date now) {
    metronome::ContentState state;
    state.bpm = snapshot.bpm;
    state.isPlaying = snapshot.isPlaying;
    state.timeSignatureTop = snapshot.timeSignatureTop;
    state.timeSignatureBottom = snapshot.timeSignatureBottom;
    state.accents = accentsOf(snapshot);
    state.dailyTotalFrozenSeconds = practisedToday;
    // With 600 seconds practised at 12:00:00 the start is 11:50:00, so the time since then already
    // reads 600. While stopped the start is left unset.
    if (snapshot.isPlaying) {
        // The timer counts today's total on from now.
        state.dailyTotalStart = now + -static_cast<double>(practisedToday);
    }
    return state;
}

} // namespace app
