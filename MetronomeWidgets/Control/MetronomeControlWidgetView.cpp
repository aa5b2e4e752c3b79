/*
 * Draws the home-screen control widget from one snapshot entry. The body builds a medium layout,
 * with time signature and step buttons, or a small one for any other family, then wraps it in the
 * shared chrome with a deep link behind it. The onboarding flag from the app-group store decides
 * whether the pill is a working toggle or a picture of one, and is handed to the step buttons.
 * Toggle and picture use the same two pill functions, so they look alike, and link and intents
 * carry the same subplace.
 */
#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"

#include <string>

#include "MetronomeWidgets/Intents/AdjustBPMMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/TogglePlaybackMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Kit/MetronomeWidgetChrome.h"
#include "MetronomeWidgets/Kit/Palette.h"
#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "MetronomeWidgets/Places/MetronomeWidgetSubplace.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

using namespace platform::ui;
using platform::widgetkit::WidgetFamily;

namespace {

constexpr const char* table = "MetronomeControlWidget";

View localized(const char* key) {
    return Text({key, table});
}

// Without text the pause symbol stands alone, as the compact style wants it. The height of 58
// equals that of the step buttons, so the medium row lines up.
View stopPill(bool showText, const Environment& env) {
    std::vector<View> parts{SystemImage("pause")};
    if (showText) parts.push_back(localized("MetronomeControlWidget.button.stop"));
    return styled(HStack(Alignment::center(), 4, std::move(parts)), AppTextStyle::headline())
        .foregroundColor(Palette::labelPrimary())
        .frameMaxWidth()
        .frame(std::nullopt, 58)
        .background(WidgetChromeFill(Palette::backgroundSecondary(), Shape::capsule(), env.renderingMode));
}

// The flag runs opposite to stopPill's: callers pass `!medium`, so the compact pill gets the short
// label and the medium one the long label.
View practicePill(bool shortText, const Environment& env) {
    return styled(localized(shortText ? "MetronomeControlWidget.button.practiceShort"
                                      : "MetronomeControlWidget.button.practiceLong"),
                  AppTextStyle::headline())
        // The dark label suits only the light fill: where the fill gives way to an outline (outside
        // full colour) it would vanish, so it takes the primary label colour there.
        .foregroundColor(env.renderingMode == WidgetRenderingMode::fullColor ? Palette::accentGray10()
                                                                             : Palette::labelPrimary())
        .frameMaxWidth()
        .frame(std::nullopt, 58)
        .background(WidgetChromeFill(Palette::accentGray0(), Shape::capsule(), env.renderingMode));
}

} // namespace

// The tempo goes in twice, as text to show and as a number for the transition: 120 gives "120" and
// 120.0. Both must come from the same value, or the digits would roll by a change that is not the
// one shown.
View MetronomeWidgetBPMLabel(std::int64_t entryBPM, const AppTextStyle& style) {
    return styled(Number(std::to_string(entryBPM)), style)
        .foregroundColor(Palette::labelPrimary())
        .lineLimit(1)
        .fixedSize()
        .invalidatableContent()
        .contentTransitionNumericText(static_cast<double>(entryBPM));
}

// `isOn` comes from the toggle, not from the snapshot, so either state can be drawn for one entry.
// Compact and off gives practicePill(true), the short label; medium and on gives stopPill(true),
// symbol and text.
View MetronomeWidgetPlayStopToggleStyle::body(bool isOn, const Environment& environment) const {
    const bool medium = style == Style::medium;
    const View pill = isOn ? stopPill(medium, environment) : practicePill(!medium, environment);
    // A tap anywhere on the pill flips the toggle.
    return pill.contentShape(Shape::capsule());
}

View MetronomeControlWidgetView::body(const Services& services, const Environment& env) const {
    const auto& snapshot = entry.snapshot;
    const bool isMedium = family == WidgetFamily::systemMedium;
    namespace Subplace = MetronomeWidgetSubplace;
    const std::string subplace = Subplace::make(Subplace::Placement::homescreen, Subplace::Role::simplePlay,
                                                isMedium ? Subplace::Size::medium : Subplace::Size::small);
    const auto link = MetronomeDeepLink::make(MetronomeDeepLink::Host::main, subplace);
    // Read when the view is built, not when the entry was made, so an entry from before onboarding
    // gets working controls if it is drawn afterwards.
    const bool onboarded = MetronomeWidgetStore(services.appGroup).readOnboardingFlag();

    const auto primaryControl = [&](MetronomeWidgetPlayStopToggleStyle::Style style) -> View {
        const bool medium = style == MetronomeWidgetPlayStopToggleStyle::Style::medium;
        if (!onboarded) {
            // A picture of the control: a tap falls through to the widget's link.
            return snapshot.isPlaying ? stopPill(medium, env) : practicePill(!medium, env);
        }
        const MetronomeWidgetPlayStopToggleStyle toggle{style};
        // The closure copies the style and environment because the toggle may call it after this
        // body has returned. The id differs between playing and stopped, so the two states count
        // as separate views.
        return Toggle(snapshot.isPlaying, TogglePlaybackMetronomeWidgetIntent(subplace).action(),
                      localized("MetronomeControlWidget.button.practiceShort"),
                      [toggle, env](bool isOn) { return toggle.body(isOn, env); })
            .id(snapshot.isPlaying ? "playing" : "stopped");
    };
    // The limits are applied by the intent, not here: at the lowest tempo the minus button looks
    // the same, and a tap stores that tempo again.
    const auto stepButton = [&](std::int64_t delta, const char* symbol) {
        return WidgetIntentButton(
            AdjustBPMMetronomeWidgetIntent(delta, subplace).action(), onboarded,
            styled(SystemImage(symbol), AppTextStyle::headline())
                .foregroundColor(Palette::labelPrimary())
                .frame(38, 58)
                .background(WidgetChromeFill(Palette::backgroundSecondary(), Shape::capsule(), env.renderingMode)));
    };

    View content;
    if (isMedium) {
        // A top of 6 and a bottom of 8 give "6/8"; neither number is checked here.
        const std::string timeSignature =
            std::to_string(snapshot.timeSignatureTop) + "/" + std::to_string(snapshot.timeSignatureBottom);
        // The spacer pushes the caption and time signature to the bottom of the 50-point row,
        // beside the tempo.
        const View header = HStack(Alignment::center(), 12,
                                   {MetronomeWidgetBPMLabel(snapshot.bpm, AppTextStyle::numeralHero()),
                                    VStack(Alignment::leading(), 0,
                                           {Spacer(0),
                                            styled(localized("MetronomeControlWidget.label.size"), AppTextStyle::body())
                                                .foregroundColor(Palette::labelSecondary()),
                                            styled(Number(timeSignature), AppTextStyle::title2())
                                                .foregroundColor(Palette::labelPrimary())
                                                .frame(std::nullopt, 26, Alignment::leading())})
                                        .frameMaxWidth(Alignment::leading())})
                                .frame(std::nullopt, 50);
        // The step buttons take 38 + 4 + 38 = 80 points and the gap 8; the pill stretches over the
        // remaining width. With the header, the content is 50 + 20 + 58 = 128 points high, or 164
        // with the padding of 18 on both sides.
        const View controls = HStack(Alignment::center(), 8,
                                     {HStack(Alignment::center(), 4, {stepButton(-1, "minus"), stepButton(1, "plus")}),
                                      primaryControl(MetronomeWidgetPlayStopToggleStyle::Style::medium)});
        content = VStack(Alignment::leading(), 20, {header, controls});
    } else {
        // The offset moves the tempo below its caption without changing the layout, so the fixed
        // height of 52 is what reserves room for it. The spacer then holds the pill at the bottom.
        content = VStack(Alignment::leading(), 0,
                         {ZStack(Alignment::topLeading(),
                                 {styled(localized("MetronomeControlWidget.label.bpm"), AppTextStyle::caption())
                                      .foregroundColor(Palette::labelSecondary()),
                                  MetronomeWidgetBPMLabel(snapshot.bpm, AppTextStyle::numeral()).offset(0, 16)})
                              .frame(std::nullopt, 52, Alignment::topLeading()),
                          Spacer(0), primaryControl(MetronomeWidgetPlayStopToggleStyle::Style::compact)});
    }

    View framed = content.padding(18);
    // The overlay is added after the padding, so the clear 44 by 44 link sits at the padded corner
    // rather than at the content's, moved 6 points out to the right and up. It opens the same link
    // as the widget itself.
    if (isMedium) {
        framed =
            framed.overlay(Link(link, ColorView(Color::clear()).frame(44, 44)).offset(6, -6), Alignment::topTrailing());
    }
    return metronomeWidgetChrome(framed, isMedium ? WidgetPlacement::controlMedium : WidgetPlacement::controlSmall,
                                 env.renderingMode)
        .widgetURL(link)
        .widgetAccentable(true);
}

} // namespace metronome
