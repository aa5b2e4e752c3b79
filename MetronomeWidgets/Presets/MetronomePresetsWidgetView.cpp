/*
 * Builds the widget's view tree from one entry, the family and the onboarding flag, keeping no
 * state between calls. The body first settles which snapshot to draw and how many presets fit,
 * then makes the subplace string that the links and the play toggles share. Each preset shown
 * becomes a card that pairs a block of text with a transport icon, and an empty list becomes a
 * single card with a title. The onboarding flag decides whether these elements are interactive or
 * drawn plain. Header and cards are wrapped last in the chrome for the family's placement.
 */
#include "MetronomeWidgets/Presets/MetronomePresetsWidgetView.h"

#include <algorithm>
#include <limits>
#include <string>

#include "MetronomeWidgets/Intents/TogglePresetPlaybackMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Kit/MetronomeWidgetChrome.h"
#include "MetronomeWidgets/Kit/Palette.h"
#include "MetronomeWidgets/Kit/Typography.h"
#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "MetronomeWidgets/Places/MetronomeWidgetSubplace.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

using namespace platform::ui;
using platform::widgetkit::WidgetFamily;

namespace {

// The string table named by the three localized texts below: the tagline, the line of further
// presets and the empty title.
constexpr const char* presetsTable = "MetronomePresetsWidget";

// The cards' plate and its hairline: the plate turns into an outline outside full colour, the
// hairline stays in every mode.
View card(const View& content, const Environment& env) {
    // Fill and hairline are given the same shape, so the border keeps to the edge of the plate.
    const Shape shape = Shape::roundedRectangle(20);
    return content.background(WidgetChromeFill(Palette::backgroundSecondary(), shape, env.renderingMode))
        .overlay(StrokeBorder(shape, Palette::separatorBorder(), 1));
}

// Before onboarding a linked element is shown alone, so a tap falls through to the widget's link.
View linked(bool onboarded, const platform::foundation::URL& destination, View label) {
    // The label is moved from in the linked branch alone; the other branch still returns it whole.
    return onboarded ? Link(destination, std::move(label)) : label;
}

View caption(const View& text) {
    return styled(text, AppTextStyle::caption());
}

// Stacks the name over one row of details: tempo, time signature, subdivision image and accent
// dots. Both are held to one line, so a long name is cut instead of growing downwards. A preset at
// 120 in three-four reads "120 bpm · 3 / 4 ·" before the image.
View infoBlock(const PresetItem& preset) {
    const View name = styled(Verbatim(preset.displayName), AppTextStyle::headline())
                          .foregroundColor(Palette::labelPrimary())
                          .lineLimit(1);
    const auto separator = [] { return caption(Verbatim("\u00B7")); };
    const View details = HStack(Alignment::center(), 6,
                                {caption(Number(std::to_string(preset.bpm) + " bpm")), separator(),
                                 caption(Number(std::to_string(preset.timeSignatureTop) + " / " +
                                                std::to_string(preset.timeSignatureBottom))),
                                 separator(),
                                 Image(preset.subdivisionImageName)
                                     .resizable()
                                     .aspectRatioFit()
                                     .renderingModeTemplate()
                                     .frame(std::nullopt, 16),
                                 separator(), WidgetAccentDots(preset.accents)})
                             .foregroundColor(Palette::labelSecondary())
                             .lineLimit(1);
    // Both maximums are infinite, so the block takes the room that the transport icon leaves in
    // the card, and the rectangular content shape makes its blank part answer taps as well.
    modifier::FlexFrame fill;
    fill.maxWidth = fill.maxHeight = std::numeric_limits<double>::infinity();
    fill.alignment = Alignment::leading();
    return VStack(Alignment::leading(), 2, {name, details})
        .frameMaxWidth(Alignment::leading())
        .frame(fill)
        .contentShape(Shape::rectangle());
}

} // namespace

View PresetTransportIcon::body() const {
    return Image(isPlaying ? "Pause" : "Play")
        .renderingModeTemplate()
        .foregroundColor(Palette::labelPrimary())
        .offset(isPlaying ? 0 : 1, 0)
        .frame(24, 24);
}

View PresetPlayPauseToggleStyle::body(bool isOn) const {
    return PresetTransportIcon{isOn}.body().contentShape(Shape::rectangle());
}

// The family is tested for large alone, so any other one is laid out as medium: one card, a lower
// header and no line for further presets.
View MetronomePresetsWidgetView::body(const Services& services, const Environment& env) const {
    const bool isLarge = family == WidgetFamily::systemLarge;
    // The sample stands in when the entry asks for it and has no presets; the sample's total and
    // playing state are then used too, not the entry's. Both choices are lvalues of one type, so
    // the reference binds without copying a snapshot.
    const MetronomeWidgetSnapshot& snapshot = entry.prefersSampleForEmpty && entry.snapshot.presets.empty()
                                                  ? MetronomeWidgetSnapshot::sample(services.clock)
                                                  : entry.snapshot;
    // Bounded by the stored presets, so the row loop stays inside the vector: two presets give two
    // rows on large and one on medium.
    const std::size_t shownCount = std::min<std::size_t>(snapshot.presets.size(), isLarge ? mostPresetsShown : 1);
    // Signed, to be compared with and taken from the signed total. With a total of 7 and 3 shown,
    // 4 remain; a total of 2 with 3 shown gives 0.
    const auto shown = static_cast<std::int64_t>(shownCount);
    // Never below zero, and no stored total can make the subtraction overflow.
    const std::int64_t furtherCount = snapshot.totalPresetCount > shown ? snapshot.totalPresetCount - shown : 0;

    namespace Subplace = MetronomeWidgetSubplace;
    // One string per family goes into the widget's link, the preset links and the toggle's intent,
    // so whichever element is tapped carries the same value.
    const std::string subplace = Subplace::make(Subplace::Placement::homescreen, Subplace::Role::presetPlay,
                                                isLarge ? Subplace::Size::large : Subplace::Size::medium);
    const auto widgetLink = MetronomeDeepLink::make(MetronomeDeepLink::Host::main, subplace);
    const auto presetsLink = MetronomeDeepLink::make(MetronomeDeepLink::Host::presets, subplace);
    // Read ahead of the rows, so that one value governs the links and toggles of the whole
    // drawing.
    const bool onboarded = MetronomeWidgetStore(services.appGroup).readOnboardingFlag();

    const View header =
        styled(Text({"MetronomePresetsWidget.headline.tagline", presetsTable}), AppTextStyle::headline())
            .foregroundColor(Palette::labelPrimary())
            .multilineTextAlignment(TextAlignment::center)
            .frameMaxWidth(Alignment::center())
            .frame(std::nullopt, isLarge ? 98 : 39)
            .offset(0, isLarge ? 12 : 4);

    View body;
    if (shownCount > 0) {
        std::vector<View> rows;
        for (std::size_t i = 0; i < shownCount; ++i) {
            const PresetItem& preset = snapshot.presets[i];
            const bool playing = snapshot.isPlayingPreset(preset.id);
            // Once onboarded, the toggle takes its state from the snapshot and runs the intent for
            // this preset; otherwise the bare icon shows the same state without an action. The id
            // changes with the state, which gives the playing and the paused toggle separate
            // identities.
            const View transport =
                onboarded ? Toggle(playing, TogglePresetPlaybackMetronomeWidgetIntent(preset.id, subplace).action(),
                                   Verbatim(""), [](bool isOn) { return PresetPlayPauseToggleStyle{}.body(isOn); })
                                .frame(24, 24)
                                .id(playing ? "playing" : "paused")
                          : PresetTransportIcon{playing}.body();
            const auto presetLink = MetronomeDeepLink::make(MetronomeDeepLink::Host::main, subplace, preset.id);
            // The link wraps the text block alone and the transport stands beside it, so a tap on
            // play does not follow the link. The preset's UUID as the row's id ties a card to its
            // preset, not to its position.
            rows.push_back(
                card(HStack(Alignment::center(), 0, {linked(onboarded, presetLink, infoBlock(preset)), transport})
                         .padding(EdgeInsets{0, 20, 0, 20})
                         .frame(std::nullopt, 62),
                     env)
                    .id(preset.id.uuidString()));
        }
        // Medium leaves this line out even when its count is above zero.
        if (isLarge && furtherCount > 0) {
            const View line = caption(Text({"MetronomePresetsWidget.label.morePresets",
                                            presetsTable,
                                            {std::to_string(furtherCount)},
                                            furtherCount}))
                                  .foregroundColor(Palette::labelSecondary())
                                  .frameMaxWidth(Alignment::center())
                                  .frame(std::nullopt, 15);
            // The line is 15 high; its link reaches 4.5 above and below it, so a finger finds it
            // (24 points) while the layout stays as it is.
            rows.push_back(onboarded ? Link(presetsLink, line).contentShape(Shape::rectangle(), {4.5, 0, 4.5, 0})
                                     : line);
        }
        body = VStack(Alignment::center(), 8, std::move(rows));
    } else {
        std::vector<View> parts;
        // The image is added on large alone; the medium card is 62 high, like a preset's card, and
        // holds just the title.
        if (isLarge) {
            parts.push_back(Image("Presets")
                                .resizable()
                                .aspectRatioFit()
                                .renderingModeTemplate()
                                .foregroundColor(Palette::labelSecondary())
                                .frame(24, 24));
        }
        parts.push_back(
            styled(Text({"MetronomePresetsWidget.empty.title", presetsTable}), AppTextStyle::captionSemibold())
                .foregroundColor(Palette::labelSecondary()));
        // The whole card leads to the presets here, whereas before onboarding a tap on it reaches
        // the link to the main host that is set on the widget below.
        body = linked(onboarded, presetsLink,
                      card(VStack(Alignment::center(), 12, std::move(parts))
                               .frameMaxWidth(Alignment::center())
                               .frame(std::nullopt, isLarge ? 223 : 62),
                           env));
    }

    // The widget's link is set on the finished chrome, so it catches the taps that no inner link
    // or toggle takes.
    return metronomeWidgetChrome(VStack(Alignment::center(), 8, {header, body}).padding(18),
                                 isLarge ? WidgetPlacement::presetsLarge : WidgetPlacement::presetsMedium,
                                 env.renderingMode)
        .widgetURL(widgetLink)
        .widgetAccentable(true);
}

} // namespace metronome
