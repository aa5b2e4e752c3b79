#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidgetView.h"

#include <string>

#include "MetronomeWidgets/Intents/TogglePlaybackMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "MetronomeWidgets/Places/MetronomeWidgetSubplace.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

using namespace platform::ui;

namespace {

// The tempo as stored: plain decimal, a negative one with its minus sign.
View gaugeTempoText(std::int64_t bpm) {
    return Number(std::to_string(bpm)).font(Font::style(TextStyle::caption2));
}

} // namespace

View MetronomeLockScreenCircularGauge::body() const {
    // The bound labels keep the opening's size without being drawn; the visible tempo sits
    // between them.
    return Gauge(static_cast<double>(bpm), 30, 360, SystemImage(isPlaying ? "pause.fill" : "play.fill"),
                 gaugeTempoText(bpm).hidden(), gaugeTempoText(bpm).hidden())
        .overlay(gaugeTempoText(bpm), Alignment::bottom());
}

View MetronomeLockScreenCircularToggleStyle::body(bool isOn) const {
    return MetronomeLockScreenCircularGauge{bpm, isOn}.body().contentShape(Shape::circle());
}

View MetronomeLockScreenWidgetView::body(const Services& services, const Environment&) const {
    const auto& snapshot = entry.snapshot;
    namespace Subplace = MetronomeWidgetSubplace;
    const std::string subplace =
        Subplace::make(Subplace::Placement::lockscreen, Subplace::Role::simplePlay, Subplace::Size::circular);
    const bool onboarded = MetronomeWidgetStore(services.appGroup).readOnboardingFlag();

    const View content =
        onboarded ? Toggle(snapshot.isPlaying, TogglePlaybackMetronomeWidgetIntent(subplace).action(), Verbatim(""),
                           [style = MetronomeLockScreenCircularToggleStyle{snapshot.bpm}](bool isOn) {
                               return style.body(isOn);
                           })
                        .id(snapshot.isPlaying ? "playing" : "stopped")
                  : MetronomeLockScreenCircularGauge{snapshot.bpm, snapshot.isPlaying}.body();
    // Nothing is privacy-sensitive: tempo and play state stay visible on a locked device.
    return content.containerBackground(View())
        .widgetURL(MetronomeDeepLink::make(MetronomeDeepLink::Host::main, subplace))
        .widgetAccentable(true);
}

} // namespace metronome
