#pragma once

#include <functional>

#include "MetronomeWidgets/Control/MetronomeControlEntry.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/widgetkit/Timeline.h"

namespace metronome {

// Answers the control widget's timeline requests from the app-group store. Keeps no state
// between requests; the context is not read (the gallery and the home screen are served alike).
class MetronomeControlTimelineProvider {
public:
    using Entry = MetronomeControlEntry;
    using Context = platform::widgetkit::TimelineProviderContext;

    explicit MetronomeControlTimelineProvider(const Services& services) : services_(services) {}

    // Now, with the sample snapshot unchanged.
    Entry placeholder(const Context& context) const;
    // Now, with the current snapshot.
    void getSnapshot(const Context& context, const std::function<void(Entry)>& completion) const;
    // The playback timeline of the stored snapshot (or the sample), reloading after its next
    // reload date or never.
    void getTimeline(const Context& context,
                     const std::function<void(platform::widgetkit::Timeline<Entry>)>& completion) const;

private:
    const Services& services_;
};

static_assert(platform::widgetkit::TimelineProvider<MetronomeControlTimelineProvider>);

} // namespace metronome
