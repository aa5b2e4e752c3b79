#pragma once

#include <functional>

#include "MetronomeWidgets/Playback/PlaybackTimeline.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/widgetkit/Timeline.h"

namespace metronome {

// The provider of the widgets that show the metronome's state as a snapshot (the control and
// the lock-screen widget, whose entries are {date, snapshot}). Keeps no state between requests;
// the context is not read (the gallery and the placed widget are served alike).
template <class EntryType>
class SnapshotTimelineProvider {
public:
    using Entry = EntryType;
    using Context = platform::widgetkit::TimelineProviderContext;

    explicit SnapshotTimelineProvider(const Services& services) : services_(services) {}

    // Now, with the sample snapshot unchanged.
    Entry placeholder(const Context&) const {
        return {services_.clock.now(), MetronomeWidgetSnapshot::sample(services_.clock)};
    }

    // Now, with the current snapshot.
    void getSnapshot(const Context&, const std::function<void(Entry)>& completion) const {
        const Date now = services_.clock.now();
        completion({now, Playback::currentSnapshot(services_, now)});
    }

    // The playback timeline of the stored snapshot (or the sample), reloading after its next
    // reload date or never.
    void getTimeline(const Context&,
                     const std::function<void(platform::widgetkit::Timeline<Entry>)>& completion) const {
        completion(Playback::widgetTimeline<Entry>(services_, services_.clock.now(),
                                                   MetronomeWidgetSnapshot::sample(services_.clock),
                                                   [](Date date, MetronomeWidgetSnapshot snapshot) {
                                                       return Entry{date, std::move(snapshot)};
                                                   }));
    }

private:
    const Services& services_;
};

} // namespace metronome
