/*
 * Turns a Live Activity's state into one framed picture: the widget's content for the chosen
 * place, with the size bounds, outline and backdrop that belong to it. The lock screen takes its
 * own path and returns early. The other three places share one island value and pass through
 * onIsland, which adds the black ground and the link. A height of 0 leaves the final height to
 * layOut in WidgetRendering.cpp, which measures the view and clamps it.
 */
#include "host/render/ActivityPresentation.h"

#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityWidget.h"

namespace host {

using namespace platform::ui;

namespace {

// The island is black whatever the appearance, to its edges however tall its content.
View onIsland(const View& content, const metronome::MetronomeLiveActivityIsland& island) {
    View view = content.containerBackground(ColorView(Color::black()));
    return island.widgetURL ? view.widgetURL(*island.widgetURL) : view;
}

// A compact piece: its region's width, inset a little from the island's rounded end.
View compactPiece(const View& content, double width, double outer, double inner, bool leading) {
    // Padding comes before the frame, so the piece keeps its full width and the content gives way:
    // at 52.33 wide with 8 outside and 2 inside, 42.33 points are left for it.
    return content.padding(EdgeInsets{0, leading ? outer : inner, 0, leading ? inner : outer}).frame(width, 36.67);
}

} // namespace

ActivityPresentation presentActivity(const ActivityOptions& options, const Environment& environment) {
    using metronome::MetronomeLiveActivityWidget;
    ActivityPresentation out;
    if (options.presentation == ActivityPresentationKind::lockScreen) {
        // Under the 50 % black tint, a wallpaper.
        out.view = MetronomeLiveActivityWidget::lockScreen(options.state, options.stale, environment);
        out.size = {options.width, 0};
        out.minHeight = 84;
        out.maxHeight = 160;
        out.cornerRadius = 22;
        out.backdrop = RGBA{0.24, 0.3, 0.42, 1};
        return out;
    }
    const auto island = MetronomeLiveActivityWidget::dynamicIsland(options.state, options.stale, environment);
    switch (options.presentation) {
    case ActivityPresentationKind::expanded: {
        // The widget's own margin wins; 16 applies only when it names none.
        const double margin = island.expandedHorizontalMargins.value_or(16);
        const View top =
            HStack(Alignment::center(), 0,
                   {island.expandedLeading, Spacer(), island.expandedCenter, Spacer(), island.expandedTrailing});
        out.view = onIsland(
            VStack(Alignment::center(), 4, {top, island.expandedBottom}).padding(EdgeInsets{12, margin, 14, margin}),
            island);
        out.size = {options.width, 0};
        out.minHeight = 84;
        out.maxHeight = 160;
        out.cornerRadius = 44;
        break;
    }
    case ActivityPresentationKind::compact: {
        const double piece = options.compactPieceWidth;
        // Leading piece, the camera between, trailing piece.
        out.view = onIsland(HStack(Alignment::center(), 0,
                                   {compactPiece(island.compactLeading, piece, 8, 2, true), Spacer(126),
                                    compactPiece(island.compactTrailing, piece, 8, 2, false)}),
                            island);
        // At the default piece width this is 52.33 * 2 + 126 = 230.66 points. The 126 must stay
        // equal to the Spacer above, or the row and its canvas no longer agree.
        out.size = {piece * 2 + 126, 36.67};
        out.cornerRadius = 36.67 / 2;
        break;
    }
    case ActivityPresentationKind::minimal:
        out.view = onIsland(island.minimal.padding(4).frame(36.67, 36.67), island);
        out.size = {36.67, 36.67};
        out.cornerRadius = -1;
        break;
    // Already returned above; the case is listed so that the switch names each enumerator.
    case ActivityPresentationKind::lockScreen: break;
    }
    return out;
}

} // namespace host
