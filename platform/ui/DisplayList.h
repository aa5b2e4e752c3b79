#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Layout.h"
#include "platform/ui/WidgetRenderingMode.h"

namespace platform::ui {

// One drawing command; the list between layout and pixels. Colours are final: named colours are
// resolved and the rendering mode is applied.
struct DrawCommand {
    enum class Kind { fill, stroke, text, image, gauge, pushClip, popClip, pushLayer, popLayer };
    Kind kind = Kind::fill;
    Rect rect;
    Shape shape;
    RGBA color;
    double lineWidth = 0; // stroke, gauge ring
    double opacity = 1;   // layer: on both its push and its pop
    // Text: the request it was measured with, set again at the scale it shrank to, so that it
    // breaks into exactly the lines layout counted; each line aligned in the frame.
    TextLayoutRequest textRequest;
    double textScale = 1;
    TextAlignment alignment = TextAlignment::leading;
    // Image: the asset or symbol, drawn in `color` when a template.
    std::string image;
    bool systemSymbol = false;
    bool templateRendering = false;
    // 1: drawn as luminance, one colour following its alpha (images, and text with colour glyphs).
    double grayscale = 0;
    // Gauge: the share of the ring filled.
    double fraction = 0;

    bool operator==(const DrawCommand&) const = default;
};

// The area a drawing command can touch: its rectangle, widened by what may spill over (a
// stroke's width, a text's line).
Rect drawingReach(const DrawCommand& command);

struct DisplayList {
    Size canvas;
    // What the widget sits on when the mode removes its background.
    std::optional<RGBA> backdrop;
    // The widget's outline: a continuous rounded rectangle of this radius, or (negative) a circle.
    std::optional<double> cornerRadius;
    // A Live Activity's: the colour the host draws the system's own action buttons in, after the
    // rendering mode.
    std::optional<RGBA> systemActionForeground;
    std::vector<DrawCommand> commands;
};

// The accessory gauge's ring as it is drawn: an arc open at the bottom, 270 degrees clockwise
// from lower left to lower right, with round caps, its outer edge a point inside the frame.
struct GaugeRing {
    Point center;
    double radius = 0;
    double lineWidth = 0;
    // In radians, clockwise from the positive x axis (y grows downwards).
    double start = 0;
    double sweep = 0;

    // Whether `p` lies on the ring's band (its caps included).
    bool covers(Point p) const;
};
GaugeRing gaugeRing(const Rect& frame);

// Resolves a named colour for the appearance; unknown names come back as magenta, to be seen.
using ColorResolver = std::function<std::optional<RGBA>(const std::string&, Appearance)>;

// What the host shows beyond the mode and appearance.
struct DisplayOptions {
    // Accented mode: the colour of the accent group (the rest is white).
    RGBA tint{1, 1, 1, 1};
    // The device hides sensitive content: privacy-sensitive texts, images and gauges become plain
    // placeholder bars.
    bool redactPrivate = false;
    // An intent's new timeline is on its way: invalidatable content is shown faded as out of date.
    bool pendingInvalidation = false;
};

// Walks the laid-out tree in drawing order. Full colour draws everything; accented removes the
// container background and draws the accent group in the tint and the rest in white, each by its
// alpha; vibrant removes it too and draws content as its luminance, over nothing (the lock
// screen shows through).
DisplayList buildDisplayList(const FrameNode& root, Size canvas, const ColorResolver& colors, WidgetRenderingMode mode,
                             Appearance appearance, const DisplayOptions& options = {});

// Where two lists of one canvas may draw different pixels (in points): the reach of each command
// that changed, a clip's area before and after where it changed, a layer's whole area where its
// opacity did. An empty rectangle when they draw the same; absent when the difference is not
// confined (the lists differ in their commands' order or kind, or in what lies under them).
std::optional<Rect> areaChanged(const DisplayList& before, const DisplayList& after);

} // namespace platform::ui
