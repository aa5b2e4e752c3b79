/*
 * Makes the control widget's entries for the three kinds of request: sample data for a
 * placeholder, the current state for a snapshot, and a series of dated states for a timeline.
 * Snapshot and timeline requests each hand a single reading of the clock to the playback
 * functions.
 */
#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"

#include "MetronomeWidgets/Control/PlaybackTimeline.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

using platform::widgetkit::Timeline;
using platform::widgetkit::TimelineReloadPolicy;

MetronomeControlEntry MetronomeControlTimelineProvider::placeholder(const Context&) const {
    return {services_.clock.now(), MetronomeWidgetSnapshot::sample(services_.clock)};
}

void MetronomeControlTimelineProvider::getSnapshot(const Context&, const std::function<void(Entry)>& completion) const {
    const Date now = services_.clock.now();
    completion({now, Playback::currentSnapshot(services_, now)});
}

void MetronomeControlTimelineProvider::getTimeline(const Context&,
                                                   const std::function<void(Timeline<Entry>)>& completion) const {
    const Date now = services_.clock.now();
    const MetronomeWidgetStore store(services_.appGroup);
    // Without a readable stored snapshot the sample stands in, so the timeline is still drawn. The
    // sample is built in either case, since value_or evaluates its argument first.
    const auto snapshot = store.readSnapshot().value_or(MetronomeWidgetSnapshot::sample(services_.clock));
    auto playback = Playback::playbackTimeline(now, snapshot, Playback::storedHeartbeat(services_));

    Timeline<Entry> timeline;
    timeline.entries.reserve(playback.items.size());
    // Moves the snapshots out of the playback items; only nextReload may be read from playback
    // after this.
    for (auto& item : playback.items) timeline.entries.push_back({item.date, std::move(item.snapshot)});
    timeline.policy =
        playback.nextReload ? TimelineReloadPolicy::after(*playback.nextReload) : TimelineReloadPolicy::never();
    completion(std::move(timeline));
}

} // namespace metronome
