#pragma once

#include <functional>

#include "MetronomeWidgets/Presets/MetronomePresetsEntry.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/widgetkit/Timeline.h"

namespace metronome {

// Answers the presets widget's requests as the control widget's provider does, except that a
// timeline falls back to the empty snapshot (the home screen shows the empty state) while the
// placeholder and snapshot prefer the samples, so the gallery always shows presets.
class MetronomePresetsTimelineProvider {
public:
    using Entry = MetronomePresetsEntry;
    using Context = platform::widgetkit::TimelineProviderContext;

    explicit MetronomePresetsTimelineProvider(const Services& services) : services_(services) {}

    Entry placeholder(const Context& context) const;
    void getSnapshot(const Context& context, const std::function<void(Entry)>& completion) const;
    void getTimeline(const Context& context,
                     const std::function<void(platform::widgetkit::Timeline<Entry>)>& completion) const;

private:
    const Services& services_;
};

static_assert(platform::widgetkit::TimelineProvider<MetronomePresetsTimelineProvider>);

} // namespace metronome
