#pragma once

#include <optional>
#include <vector>

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/widgetkit/Timeline.h"

namespace metronome {

// The playback operations shared by the control, presets and lock-screen timelines. The
// widgets never hear from the app directly whether it plays; they judge the snapshot's claim
// by its time stamps.
namespace Playback {

// A heartbeat younger than this keeps a playing snapshot live.
inline constexpr double heartbeatFreshnessLimit = 90;
// Without a heartbeat, a playing snapshot is live while younger than this.
inline constexpr double snapshotFreshnessLimit = 5;
// While playing without an end time, the next check comes this long after the heartbeat (or now).
inline constexpr double playingRecheckInterval = 90;

// The liveness rule: playing, not past its end, and fresh. Ages are strict (exactly at the
// limit is stale); a time stamp later than `now` counts as fresh.
bool isLive(const MetronomeWidgetSnapshot& snapshot, Date now, std::optional<Date> heartbeat);

// The stored snapshot (the sample when none is stored) with `isPlaying` judged at `now`.
// With `keptPresets`, only that many of the stored presets are kept (each is still decoded).
MetronomeWidgetSnapshot currentSnapshot(const Services& services, Date now,
                                        std::optional<std::size_t> keptPresets = std::nullopt);

// The stored heartbeat time stamp.
std::optional<Date> storedHeartbeat(const Services& services);

struct Timeline {
    struct Item {
        Date date;
        MetronomeWidgetSnapshot snapshot;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    // When to ask again; absent means never.
    std::optional<Date> nextReload;

    bool operator==(const Timeline&) const = default;
};

// One or two dated snapshots and the next reload: a live snapshot plays now (until its end
// time, when it turns stopped); anything else is stopped now, with no reload.
Timeline playbackTimeline(Date now, const MetronomeWidgetSnapshot& snapshot, std::optional<Date> heartbeat);

// The stored snapshot, or `fallback` when none is stored (or it does not decode).
MetronomeWidgetSnapshot storedSnapshot(const Services& services, const MetronomeWidgetSnapshot& fallback,
                                       std::optional<std::size_t> keptPresets = std::nullopt);

// What the control, presets and lock-screen widgets answer a timeline request with: the playback
// timeline at `now` of the stored snapshot (or `fallback`) and the stored heartbeat, each pair
// made an entry by `makeEntry(date, snapshot)`, reloading at the next reload date or never.
// With `keptPresets`, the stored snapshot keeps only that many presets.
template <class Entry, class MakeEntry>
platform::widgetkit::Timeline<Entry> widgetTimeline(const Services& services, Date now,
                                                    const MetronomeWidgetSnapshot& fallback, MakeEntry makeEntry,
                                                    std::optional<std::size_t> keptPresets = std::nullopt) {
    auto playback = playbackTimeline(now, storedSnapshot(services, fallback, keptPresets), storedHeartbeat(services));
    platform::widgetkit::Timeline<Entry> timeline;
    timeline.entries.reserve(playback.items.size());
    for (auto& item : playback.items) timeline.entries.push_back(makeEntry(item.date, std::move(item.snapshot)));
    timeline.policy = playback.nextReload ? platform::widgetkit::TimelineReloadPolicy::after(*playback.nextReload)
                                          : platform::widgetkit::TimelineReloadPolicy::never();
    return timeline;
}

} // namespace Playback
} // namespace metronome
