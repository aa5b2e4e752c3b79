#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"

#include "MetronomeWidgets/Playback/PlaybackTimeline.h"

namespace metronome {

using platform::widgetkit::Timeline;

MetronomePresetsEntry MetronomePresetsTimelineProvider::placeholder(const Context&) const {
    return {services_.clock.now(), MetronomeWidgetSnapshot::sample(services_.clock), true};
}

void MetronomePresetsTimelineProvider::getSnapshot(const Context&, const std::function<void(Entry)>& completion) const {
    const Date now = services_.clock.now();
    completion({now, Playback::currentSnapshot(services_, now), true});
}

void MetronomePresetsTimelineProvider::getTimeline(const Context&,
                                                   const std::function<void(Timeline<Entry>)>& completion) const {
    const Date now = services_.clock.now();
    completion(Playback::widgetTimeline<Entry>(services_, now, MetronomeWidgetSnapshot::empty(services_.clock),
                                               [](Date date, MetronomeWidgetSnapshot snapshot) {
                                                   return Entry{date, std::move(snapshot), false};
                                               }));
}

} // namespace metronome
