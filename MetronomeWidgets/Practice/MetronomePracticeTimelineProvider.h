#pragma once

#include <functional>

#include "MetronomeWidgets/Practice/MetronomePracticeEntry.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/widgetkit/Timeline.h"

namespace metronome {

// Answers the practice widget's requests: while a run is live, entries a minute apart for half
// an hour, each projecting the run to its moment; otherwise now and the next seven midnights.
// Always reloads at the end.
class MetronomePracticeTimelineProvider {
public:
    using Entry = MetronomePracticeEntry;
    using Context = platform::widgetkit::TimelineProviderContext;

    static constexpr double liveEntryStep = 60;
    static constexpr int liveEntryCount = 31;
    static constexpr int idleMidnightCount = 7;

    explicit MetronomePracticeTimelineProvider(const Services& services) : services_(services) {}

    // Now, with the sample summary.
    Entry placeholder(const Context& context) const;
    // The sample summary in the gallery (`isPreview`), else the week as of now.
    void getSnapshot(const Context& context, const std::function<void(Entry)>& completion) const;
    void getTimeline(const Context& context,
                     const std::function<void(platform::widgetkit::Timeline<Entry>)>& completion) const;

private:
    const Services& services_;
};

static_assert(platform::widgetkit::TimelineProvider<MetronomePracticeTimelineProvider>);

} // namespace metronome
