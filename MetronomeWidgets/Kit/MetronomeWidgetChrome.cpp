/*
 * Builds the shared look of the home-screen widgets: the dotted background, the mark laid over the
 * content, control plates, intent buttons and accent dots. The chrome function combines the first
 * two, scaling the mark from a per-placement reference canvas to the size that layout reports.
 * Plates and the mark switch from fills to thin outlines outside full-colour rendering.
 */
#include "MetronomeWidgets/Kit/MetronomeWidgetChrome.h"

#include <algorithm>
#include <span>

#include "MetronomeWidgets/Kit/Palette.h"

namespace metronome {

using namespace platform::ui;

namespace {

// The canvas a placement was measured on, with the mark's edge and centre in that canvas's points.
struct Reference {
    double width, height, markSize, centerX, centerY;
};

Reference reference(WidgetPlacement placement) {
    switch (placement) {
    case WidgetPlacement::controlSmall:
    case WidgetPlacement::practiceSmall: return {164, 164, 26, 133, 31};
    case WidgetPlacement::controlMedium:
    case WidgetPlacement::practiceMedium: return {349, 164, 32, 315, 34};
    case WidgetPlacement::presetsMedium: return {349, 164, 26, 175, 19};
    case WidgetPlacement::presetsLarge: return {349, 365, 32, 175, 26};
    }
    // Reached only by a value outside the enum; it falls back to the small canvas, matching the
    // small image chosen in dotsImage.
    return {164, 164, 26, 133, 31};
}

const char* dotsImage(WidgetPlacement placement) {
    switch (placement) {
    case WidgetPlacement::controlSmall:
    case WidgetPlacement::practiceSmall: return "WidgetDotsSmall";
    case WidgetPlacement::controlMedium:
    case WidgetPlacement::practiceMedium: return "WidgetDotsMedium";
    case WidgetPlacement::presetsMedium: return "WidgetDotsPresetsMedium";
    case WidgetPlacement::presetsLarge: return "WidgetDotsPresetsLarge";
    }
    return "WidgetDotsSmall";
}

bool fullColor(WidgetRenderingMode mode) {
    return mode == WidgetRenderingMode::fullColor;
}

} // namespace

View MetronomeWidgetBackground(WidgetPlacement placement) {
    // The dots image is stretched to the reported size without keeping its aspect ratio, and the
    // clip cuts off whatever would reach past the edges.
    return GeometryReader([placement](Size size) {
        return ZStack(Alignment::topLeading(),
                      {ColorView(Palette::backgroundPrimary()), Image(dotsImage(placement))
                                                                    .resizable()
                                                                    .frame(size.width, size.height)
                                                                    .allowsHitTesting(false)
                                                                    .accessibilityHidden()})
            .frame(size.width, size.height)
            .clipShape(Shape::rectangle());
    });
}

// The centre scales on each axis separately, but the edge takes the smaller factor so that the
// mark stays square and fits. A small control of 328 by 164 gives factors 2 and 1: the edge stays
// 26 while the centre moves from (133, 31) to (266, 31).
MarkPlacement markPlacement(WidgetPlacement placement, Size widget) {
    const Reference r = reference(placement);
    const double sx = widget.width / r.width;
    const double sy = widget.height / r.height;
    return {r.markSize * std::min(sx, sy), {r.centerX * sx, r.centerY * sy}};
}

View metronomeWidgetChrome(View content, WidgetPlacement placement, WidgetRenderingMode renderingMode) {
    const View markLayer =
        GeometryReader([placement, renderingMode](Size size) {
            const MarkPlacement mark = markPlacement(placement, size);
            // Offsets count from the top-left corner, so half the edge is taken off the centre: at
            // the small reference size the mark starts at (120, 18). Both the stack and its frame
            // must stay top-leading for this to hold.
            return ZStack(Alignment::topLeading(),
                          {MetronomeWidgetMark(mark.size, Palette::backgroundSecondary(), renderingMode)
                               .offset(mark.center.x - mark.size / 2, mark.center.y - mark.size / 2)})
                .frame(size.width, size.height, Alignment::topLeading());
        }).allowsHitTesting(false);
    return content.containerBackground(MetronomeWidgetBackground(placement)).overlay(markLayer);
}

View MetronomeWidgetMark(double size, Color plateFill, WidgetRenderingMode renderingMode) {
    // Corner radius and glyph padding are fractions of the edge, so the mark keeps its proportions
    // at any size. An edge of 26 gives a radius of about 8.7 and padding of 5.72, leaving 14.56
    // for the glyph.
    const Shape plateShape = Shape::roundedRectangle(size * 0.3334375);
    const View plate =
        fullColor(renderingMode)
            ? Fill(plateShape, std::move(plateFill)).overlay(StrokeBorder(plateShape, Palette::separatorBorder(), 1))
            : StrokeBorder(plateShape, Palette::tintedOutline(), 1);
    // Template rendering makes the glyph take the foreground colour instead of the image's own
    // colours.
    const View glyph = Image("LiveActivityMark")
                           .resizable()
                           .renderingModeTemplate()
                           .aspectRatioFit()
                           .foregroundColor(Palette::accentGray0())
                           .padding(size * 0.22);
    return ZStack(Alignment::center(), {plate, glyph}).frame(size, size).accessibilityHidden();
}

View WidgetChromeFill(Color style, Shape shape, WidgetRenderingMode renderingMode) {
    if (fullColor(renderingMode)) return Fill(shape, std::move(style));
    return StrokeBorder(shape, Palette::tintedOutline(), 1);
}

View WidgetIntentButton(IntentAction intent, bool isEnabled, View content) {
    // Returning the bare content leaves no button to press, and the intent is dropped.
    if (!isEnabled) return content;
    return Button(std::move(intent), std::move(content));
}

View WidgetAccentDots(const std::vector<std::int64_t>& accents) {
    // The row is at most 72 points wide: its dots narrow as more come, and with 37 the two-point
    // gaps alone fill it and every dot is zero wide. Dots past those show nothing and are not
    // made (a planted preset may have millions).
    constexpr std::size_t mostDots = 37;
    std::vector<View> dots;
    // The count is capped before any view is made, so the cost does not grow with the list; first
    // also needs a count no larger than the list.
    for (const std::int64_t v : std::span(accents).first(std::min(accents.size(), mostDots))) {
        // Accents 0 and 1 share the lowest height and differ only in being hollow or filled; 2 is
        // taller, and any other value, negatives included, gets the full 16.
        const double height = v == 0 || v == 1 ? 6 : v == 2 ? 11 : 16;
        const bool hollow = v == 0;
        // Fill and border are both present, with opposite opacities, so one of them shows. The
        // width is left open for the row to divide.
        dots.push_back(ZStack(Alignment::center(),
                              {Fill(Shape::capsule(), Palette::labelPrimary().withOpacity(hollow ? 0 : 1)),
                               StrokeBorder(Shape::capsule(), Palette::labelPrimary().withOpacity(hollow ? 1 : 0), 1)})
                           .frame(std::nullopt, height));
    }
    const auto n = static_cast<double>(dots.size());
    // Eight points per dot plus two per gap, capped at 72: four dots take 38, while eight would
    // need 78 and are squeezed into 72. An empty list is handled apart because the formula would
    // give -2.
    const double width = accents.empty() ? 0 : std::min(8 * n + 2 * (n - 1), 72.0);
    return HStack(Alignment::center(), 2, std::move(dots)).opacity(0.5).frame(width, 16);
}

} // namespace metronome
