#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"

#include "MetronomeWidgets/Playback/PlaybackTimeline.h"

namespace metronome {

using platform::widgetkit::Timeline;

namespace {

// The snapshot as the widget shows it: the presets it can show, the rest counted by
// `totalPresetCount` as ever. A user with thousands of presets costs the timeline no more: the
// stored ones beyond those are decoded and let go as they are read.
MetronomeWidgetSnapshot shownPart(MetronomeWidgetSnapshot snapshot) {
    if (snapshot.presets.size() > mostPresetsShown) snapshot.presets.resize(mostPresetsShown);
    return snapshot;
}

} // namespace

MetronomePresetsEntry MetronomePresetsTimelineProvider::placeholder(const Context&) const {
    return {services_.clock.now(), MetronomeWidgetSnapshot::sample(services_.clock), true};
}

void MetronomePresetsTimelineProvider::getSnapshot(const Context&, const std::function<void(Entry)>& completion) const {
    const Date now = services_.clock.now();
    completion({now, shownPart(Playback::currentSnapshot(services_, now, mostPresetsShown)), true});
}

void MetronomePresetsTimelineProvider::getTimeline(const Context&,
                                                   const std::function<void(Timeline<Entry>)>& completion) const {
    const Date now = services_.clock.now();
    completion(Playback::widgetTimeline<Entry>(
        services_, now, MetronomeWidgetSnapshot::empty(services_.clock),
        [](Date date, MetronomeWidgetSnapshot snapshot) {
            return Entry{date, shownPart(std::move(snapshot)), false};
        },
        mostPresetsShown));
}

} // namespace metronome
