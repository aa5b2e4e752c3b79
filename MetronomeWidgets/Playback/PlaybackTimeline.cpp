/*
 * Judges from time stamps whether stored playback is still going on, and turns the answer into
 * dated snapshots. The stored isPlaying is only a claim: currentSnapshot and playbackTimeline
 * overwrite it with the result of isLive, while storedSnapshot hands it out unjudged.
 */
#include "MetronomeWidgets/Playback/PlaybackTimeline.h"

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome::Playback {
namespace {

// Whether the claim to be playing is fresh: by the heartbeat when there is one, else by the
// snapshot's own time stamp.
bool isFresh(const MetronomeWidgetSnapshot& snapshot, Date now, std::optional<Date> heartbeat) {
    // A heartbeat decides alone: one 100 seconds old is stale even when the snapshot was written a
    // second ago.
    if (heartbeat) return now.timeIntervalSince(*heartbeat) < heartbeatFreshnessLimit;
    return now.timeIntervalSince(snapshot.updatedAt) < snapshotFreshnessLimit;
}

bool hasEnded(const MetronomeWidgetSnapshot& snapshot, Date now) {
    // The end itself counts as ended, in step with the stopped item that playbackTimeline dates
    // exactly there.
    return snapshot.playbackEndsAt.has_value() && now >= *snapshot.playbackEndsAt;
}

MetronomeWidgetSnapshot withPlaying(MetronomeWidgetSnapshot snapshot, bool playing) {
    snapshot.isPlaying = playing;
    return snapshot;
}

} // namespace

bool isLive(const MetronomeWidgetSnapshot& snapshot, Date now, std::optional<Date> heartbeat) {
    return snapshot.isPlaying && !hasEnded(snapshot, now) && isFresh(snapshot, now, heartbeat);
}

std::optional<Date> storedHeartbeat(const Services& services) {
    return MetronomeWidgetStore(services.appGroup).readTimeStamp(StoreKeys::practiceLiveHeartbeatAt);
}

MetronomeWidgetSnapshot storedSnapshot(const Services& services, const MetronomeWidgetSnapshot& fallback,
                                       std::optional<std::size_t> keptPresets) {
    const MetronomeWidgetStore store(services.appGroup);
    // Tests whether a count was given, not its value, so 0 is passed on as a count.
    return (keptPresets ? store.readSnapshot(*keptPresets) : store.readSnapshot()).value_or(fallback);
}

MetronomeWidgetSnapshot currentSnapshot(const Services& services, Date now, std::optional<std::size_t> keptPresets) {
    auto snapshot = storedSnapshot(services, MetronomeWidgetSnapshot::sample(services.clock), keptPresets);
    // Judged before the next line moves the snapshot away.
    const bool live = isLive(snapshot, now, storedHeartbeat(services));
    return withPlaying(std::move(snapshot), live);
}

Timeline playbackTimeline(Date now, const MetronomeWidgetSnapshot& snapshot, std::optional<Date> heartbeat) {
    if (!isLive(snapshot, now, heartbeat)) return {{{now, withPlaying(snapshot, false)}}, std::nullopt};
    if (!snapshot.playbackEndsAt) {
        // With a heartbeat 30 seconds old the reload falls 60 seconds from now, just as that
        // heartbeat reaches its freshness limit.
        return {{{now, withPlaying(snapshot, true)}}, heartbeat.value_or(now) + playingRecheckInterval};
    }
    // Timed playback: stopped from its end on, and the store is read again then.
    const Date end = *snapshot.playbackEndsAt;
    // isLive has ruled out an end at or before now, so the two items are in time order.
    return {{{now, withPlaying(snapshot, true)}, {end, withPlaying(snapshot, false)}}, end};
}

} // namespace metronome::Playback
