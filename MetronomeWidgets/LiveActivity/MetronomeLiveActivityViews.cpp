/*
 * Builds the views of the Live Activity from a content state and an environment, holding no state
 * of its own. The lock screen body and the island's make share the icon, the status text, the
 * button and the daily total, and a lockScreen flag picks the look of each place. The state is
 * drawn as passed: nothing here adjusts it for staleness, so that must happen before. Outside
 * full-colour rendering plates become outlines, and the colours drawn on them change to stay
 * readable.
 */
#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityViews.h"

#include <string>

#include "MetronomeWidgets/Intents/ToggleMetronomeLiveActivityIntent.h"
#include "MetronomeWidgets/Kit/MetronomeWidgetChrome.h"
#include "MetronomeWidgets/Kit/Palette.h"
#include "MetronomeWidgets/Kit/Typography.h"
#include "MetronomeWidgets/LiveActivity/DailyTotalDisplay.h"
#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"

namespace metronome {

using namespace platform::ui;

namespace {

constexpr const char* liveActivityTable = "MetronomeLiveActivityExpandedContent";

// Gives the value its spoken label, which reads the frozen total even while a live timer is shown.
// Without string tables the label is the bare localization key.
View spokenTotal(const View& value, const ContentState& state, const Environment& env) {
    return value.accessibilityLabel(env.strings ? dailyTotalAccessibilityLabel(state, *env.strings, env.locale)
                                                : "MetronomeLiveActivityExpandedContent.accessibility.dailyTotal");
}

Font footnoteBold() {
    return Font::style(TextStyle::footnote, FontWeight::bold);
}

View islandTempoText(std::int64_t bpm) {
    return Number(std::to_string(bpm))
        .font(footnoteBold().withMonospacedDigits())
        .tracking(-0.5)
        .lineLimit(1)
        .minimumScaleFactor(0.8)
        .foregroundColor(Palette::labelPrimary());
}

// Rendered as a template, so it takes its colour from the view around it; the compact leading
// piece sets that colour. Hidden from accessibility because the tempo label speaks for the whole
// piece.
View markGlyph() {
    return Image("LiveActivityMark")
        .resizable()
        .renderingModeTemplate()
        .aspectRatioFit()
        .frame(14, 9)
        .accessibilityHidden();
}

// The count picks the plural form ("1 beat per minute").
std::string tempoLabel(std::int64_t bpm, const Environment& env) {
    // The tempo goes in twice: as text for the placeholder and as the number for the plural
    // choice.
    return localizedString(env, {"%lld BPM", "", {std::to_string(bpm)}, bpm});
}

} // namespace

View MetronomeLiveActivityAppIcon::body(const Environment& environment) const {
    if (!lockScreen) return MetronomeWidgetMark(40, Palette::backgroundTertiary(), environment.renderingMode);
    const bool fullColor = environment.renderingMode == WidgetRenderingMode::fullColor;
    // Shared by the fill and the border so their corners match. Padding of 8 on each side of the
    // 40-point frame leaves the glyph 24 by 24.
    const Shape plate = Shape::roundedRectangle(12);
    // Outside full colour the plate is only an outline, and the dark glyph would vanish without
    // it: drawn light then, as the widgets' mark is.
    View icon = Image("LiveActivityMark")
                    .resizable()
                    .renderingModeTemplate()
                    .aspectRatioFit()
                    .foregroundColor(fullColor ? Palette::accentGray10() : Palette::accentGray0())
                    .padding(8)
                    .frame(40, 40)
                    .background(WidgetChromeFill(Palette::accentGray0(), plate, environment.renderingMode));
    // Only the filled plate needs a border; outside full colour WidgetChromeFill already draws an
    // outline.
    if (fullColor) icon = icon.overlay(StrokeBorder(plate, Palette::separatorBorder(), 1));
    return icon.accessibilityHidden();
}

// The width is fixed at 130 while the height follows the text, so a long translation can wrap to
// its second line and then shrink to 75 % instead of being squeezed vertically.
View statusCopy(bool isPlaying) {
    return Text({isPlaying ? "MetronomeLiveActivityExpandedContent.copy.playing"
                           : "MetronomeLiveActivityExpandedContent.copy.paused",
                 liveActivityTable})
        .font(Font::style(TextStyle::callout, FontWeight::semibold))
        .foregroundColor(Palette::labelPrimary())
        .lineLimit(2)
        .minimumScaleFactor(0.75)
        .multilineTextAlignment(TextAlignment::leading)
        .fixedSize(false, true)
        .frame(130, std::nullopt, Alignment::leading());
}

// The same toggle intent runs in both states; isPlaying changes only the title, the icon and the
// colours, so the button must be rebuilt from the new state after a toggle.
View ctaButton(bool isPlaying, bool lockScreen, const Environment& env) {
    const platform::foundation::LocalizedStringResource title{
        isPlaying ? "MetronomeLiveActivityExpandedContent.cta.stop" : "MetronomeLiveActivityExpandedContent.cta.lockIn",
        liveActivityTable};
    // On the lock screen either fill is half transparent, letting the tinted background show
    // through.
    const Color fill =
        (isPlaying ? Palette::backgroundSecondary() : Palette::accentGray0()).withOpacity(lockScreen ? 0.5 : 1);
    // The dark label is left for one case: paused, in the island, in full colour. Paused on the
    // lock screen, for example, uses labelPrimary.
    const bool fullColor = env.renderingMode == WidgetRenderingMode::fullColor;
    // The dark label suits only the light fill; an outline leaves the label on the backdrop.
    const Color labelColor = isPlaying || lockScreen || !fullColor ? Palette::labelPrimary() : Palette::accentGray10();
    const View label = isPlaying
                           ? HStack(Alignment::center(), 5,
                                    {SystemImage("pause.fill").font(Font::system(15, FontWeight::bold)), Text(title)})
                           : Text(title);
    // The explicit label makes the button speak its title alone, without the pause symbol.
    return Button(ToggleMetronomeLiveActivityIntent().action(), styled(label, AppTextStyle::subheadlineSemibold())
                                                                    .foregroundColor(labelColor)
                                                                    .frameMaxWidth(Alignment::center())
                                                                    .frame(std::nullopt, 38))
        .background(WidgetChromeFill(fill, Shape::capsule(), env.renderingMode))
        .accessibilityLabel(localizedString(env, title));
}

View MetronomeLiveActivityLockScreenView::body(const Environment& env) const {
    // Icon, gap and text need 40 + 8 + 130 = 178 points before padding. The raised priority gives
    // them that width first, so the daily total is what shrinks in a narrow layout.
    const View status =
        HStack(Alignment::center(), 8, {MetronomeLiveActivityAppIcon{true}.body(env), statusCopy(state.isPlaying)})
            .layoutPriority(1)
            .padding(EdgeInsets{20, 0, 0, 0});
    // The caption is hidden from accessibility, so the value's label has to name the total as
    // well.
    const View total =
        VStack(Alignment::trailing(), 0,
               {dailyTotalCaption().frame(std::nullopt, 16), spokenTotal(dailyTotalValue(state, true), state, env)});
    return VStack(Alignment::leading(), 15,
                  {HStack(Alignment::top(), 0, {status, Spacer(), total}), ctaButton(state.isPlaying, true, env)})
        .padding(EdgeInsets{8, 24, 24, 24})
        // The activity's background tint, and the colour of the buttons the system adds to it.
        .containerBackground(ColorView(Palette::accentBlack().withOpacity(0.5)))
        .activitySystemActionForegroundColor(Palette::accentWhite());
}

// Fills the trailing and bottom expanded regions and the compact and minimal pieces. The leading
// and centre regions, the link and the margins keep their defaults.
MetronomeLiveActivityIsland MetronomeLiveActivityIsland::make(const ContentState& state, const Environment& env) {
    MetronomeLiveActivityIsland island;
    // The caption sits alone in the trailing region; its value is in the bottom region, at the
    // trailing end of the row with the icon and status.
    island.expandedTrailing = dailyTotalCaption();
    const View row = HStack(
        Alignment::center(), 8,
        {HStack(Alignment::center(), 8, {MetronomeLiveActivityAppIcon{false}.body(env), statusCopy(state.isPlaying)}),
         Spacer(), spokenTotal(dailyTotalValue(state, false), state, env)});
    island.expandedBottom = VStack(Alignment::center(), 9,
                                   {HStack(Alignment::center(), 0, {row}).frameMaxWidth(),
                                    ctaButton(state.isPlaying, false, env).layoutPriority(1)})
                                .padding(EdgeInsets{0, 0, 2, 0});

    // Candidates run from widest to narrowest, and the first that fits is used: glyph beside
    // tempo, glyph above tempo, then tempo alone. The single label afterwards makes each variant
    // speak the same.
    island.compactLeading = ViewThatFits({HStack(Alignment::center(), 4, {markGlyph(), islandTempoText(state.bpm)}),
                                          VStack(Alignment::center(), 2, {markGlyph(), islandTempoText(state.bpm)}),
                                          islandTempoText(state.bpm)})
                                .foregroundColor(Palette::labelPrimary())
                                .accessibilityElementCombined()
                                .accessibilityLabel(tempoLabel(state.bpm, env));
    // Used for both the visible text and the spoken label, so a top of 6 and a bottom of 8 give
    // "6/8" in each.
    const std::string signature =
        std::to_string(state.timeSignatureTop) + "/" + std::to_string(state.timeSignatureBottom);
    island.compactTrailing = Number(signature)
                                 .font(footnoteBold())
                                 .tracking(-0.5)
                                 .lineLimit(1)
                                 .minimumScaleFactor(0.8)
                                 .frameMaxWidth(Alignment::center())
                                 .foregroundColor(Palette::labelPrimary())
                                 .accessibilityLabel(localizedString(env, {"Time signature %@", "", {signature}}));
    // Too small for the glyph, so only the number is drawn, but it speaks the same full tempo
    // label as the compact piece.
    island.minimal = islandTempoText(state.bpm).accessibilityLabel(tempoLabel(state.bpm, env));
    return island;
}

} // namespace metronome
