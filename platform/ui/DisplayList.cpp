/*
 * Turns a laid-out tree of nodes into a flat list of drawing commands, and compares two such lists
 * to find the area that differs. Builder walks the tree depth first, a node's own command before
 * its children's, and brackets layers and clips with push and pop commands that must stay paired.
 * Colours are resolved on the way, by rendering mode and inherited marks, so commands carry final
 * values. areaChanged() can narrow the area only when both lists hold the same kinds of command in
 * the same order. gaugeRing() gives the gauge's geometry, which GaugeRing::covers() then tests
 * points against.
 */
#include "platform/ui/DisplayList.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::ui {
namespace {

// Lives for one build. It holds references to the resolver and the options, so both must outlast
// it.
class Builder {
public:
    Builder(const ColorResolver& colors, WidgetRenderingMode mode, Appearance appearance, const DisplayOptions& options)
        : colors_(colors), mode_(mode), appearance_(appearance), options_(options) {}

    std::vector<DrawCommand> commands;
    std::optional<RGBA> systemActionForeground;

    // What a node inherits from the flags above it: the nearest mark decides.
    struct Inherited {
        bool accent = false;
        bool privacySensitive = false;
    };

    // `inherited` is passed by value: marks set here reach this node's children but not its
    // siblings.
    void walk(const FrameNode& node, Inherited inherited) {
        if (node.modifier<modifier::Hidden>()) return;
        if (node.kind == FrameKind::containerBackgroundContent && mode_ != WidgetRenderingMode::fullColor) return;
        if (const auto* flags = node.modifier<modifier::WidgetFlags>()) {
            if (flags->accentable) inherited.accent = *flags->accentable;
            if (flags->privacySensitive) inherited.privacySensitive = *flags->privacySensitive;
            // One colour for the whole activity: the outermost mark decides.
            if (flags->systemActionForeground && !systemActionForeground) {
                systemActionForeground = resolve(*flags->systemActionForeground, inherited);
            }
            if (flags->invalidatable && options_.pendingInvalidation) {
                layer(node, inherited, 0.4);
                return;
            }
        }
        // Like the dimmed layer above and the clip below, this branch ends the visit: the node's
        // own content is not drawn, only its children inside the bracket.
        if (const auto* o = node.modifier<modifier::Opacity>()) {
            layer(node, inherited, o->value);
            return;
        }
        if (const auto* c = node.modifier<modifier::ClipShape>()) {
            push(DrawCommand::Kind::pushClip, node.frame).shape = c->shape;
            children(node, inherited);
            push(DrawCommand::Kind::popClip, node.frame);
            return;
        }
        const bool drawsContent = node.isText() || node.kind == FrameKind::image || node.kind == FrameKind::gauge;
        if (drawsContent && inherited.privacySensitive && options_.redactPrivate) {
            redact(node, inherited);
            return;
        }
        if (const auto* color = node.content<node::ColorFill>()) {
            DrawCommand& c = push(DrawCommand::Kind::fill, node.frame);
            c.shape = Shape::rectangle();
            c.color = resolve(color->color, inherited);
        } else if (const auto* shape = node.content<node::ShapeView>()) {
            DrawCommand& c = push(shape->strokeWidth ? DrawCommand::Kind::stroke : DrawCommand::Kind::fill, node.frame);
            c.shape = shape->shape;
            c.color = resolve(shape->color, inherited);
            c.lineWidth = shape->strokeWidth.value_or(0);
        } else if (node.isText()) {
            const Environment& e = node.environment;
            DrawCommand& c = push(DrawCommand::Kind::text, node.frame);
            c.textRequest = node.textRequest;
            c.textScale = node.textLayout.scale;
            c.alignment = e.multilineTextAlignment;
            c.grayscale = mode_ == WidgetRenderingMode::fullColor ? 0 : 1;
            c.color = foreground(e, inherited);
        } else if (const auto* image = node.content<node::Image>()) {
            DrawCommand& c = push(DrawCommand::Kind::image, node.frame);
            c.image = image->name;
            c.systemSymbol = image->systemSymbol;
            // Symbols are always drawn in their foreground; outside full colour every image is.
            c.templateRendering =
                image->templateRendering || image->systemSymbol || mode_ != WidgetRenderingMode::fullColor;
            c.color = foreground(node.environment, inherited);
            c.grayscale = mode_ == WidgetRenderingMode::fullColor ? 0 : 1;
        } else if (const auto* gauge = node.content<node::Gauge>()) {
            DrawCommand& c = push(DrawCommand::Kind::gauge, node.frame);
            const double span = gauge->maximum - gauge->minimum;
            // For a range of 20 to 100, the value 40 gives 20 / 80 = 0.25. An empty or reversed
            // range gives 0 instead of a division by zero.
            const double share = span > 0 ? (gauge->value - gauge->minimum) / span : 0;
            // A value outside the range (or not a number) fills the ring to its nearer end.
            c.fraction = std::isnan(share) ? 0 : std::clamp(share, 0.0, 1.0);
            c.color = foreground(node.environment, inherited);
            c.lineWidth = gaugeRing(node.frame).lineWidth;
        }
        children(node, inherited);
    }

private:
    const ColorResolver& colors_;
    WidgetRenderingMode mode_;
    Appearance appearance_;
    const DisplayOptions& options_;

    void children(const FrameNode& node, Inherited inherited) {
        for (const auto& child : node.children) walk(child, inherited);
    }

    void layer(const FrameNode& node, Inherited inherited, double opacity) {
        // Both ends carry the opacity: the group is composited at its end.
        push(DrawCommand::Kind::pushLayer, node.frame).opacity = opacity;
        children(node, inherited);
        push(DrawCommand::Kind::popLayer, node.frame).opacity = opacity;
    }

    // A placeholder bar in the content's own colour, faint: texts keep their line height, other
    // content its whole frame.
    void redact(const FrameNode& node, Inherited inherited) {
        Rect bar = node.frame;
        if (node.isText()) {
            const double line = node.textRequest.font.size;
            // A text frame 40 high with font size 12 at scale 1 gets a bar 12 high, moved down by
            // 14 to sit in the middle.
            const double height = std::min(bar.size.height, line * node.textLayout.scale);
            bar.origin.y += (bar.size.height - height) / 2;
            bar.size.height = height;
        }
        DrawCommand& c = push(DrawCommand::Kind::fill, bar);
        c.shape = Shape::roundedRectangle(std::min(4.0, bar.size.height / 2));
        c.color = foreground(node.environment, inherited);
        c.color.alpha *= 0.3;
    }

    // The reference points into the vector and the next push may invalidate it, so a command must
    // be filled in before the children are walked.
    DrawCommand& push(DrawCommand::Kind kind, Rect rect) {
        DrawCommand& command = commands.emplace_back();
        command.kind = kind;
        command.rect = rect;
        return command;
    }

    RGBA base(const Color& color) const {
        RGBA rgba = std::visit(
            [&](const auto& v) -> RGBA {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, RGBA>) {
                    return v;
                } else {
                    // Without a resolver, or for a colour it does not know, opaque magenta stands
                    // in, which is easy to spot in the picture.
                    return colors_ ? colors_(v, appearance_).value_or(RGBA{1, 0, 1, 1}) : RGBA{1, 0, 1, 1};
                }
            },
            color.value);
        rgba.alpha *= color.opacity;
        return rgba;
    }

    // The rendering mode's own colours: the group's colour by alpha, or luminance.
    RGBA resolve(const Color& color, Inherited inherited) const {
        const RGBA c = base(color);
        switch (mode_) {
        case WidgetRenderingMode::fullColor: return c;
        case WidgetRenderingMode::accented: {
            // Only alpha survives of the colour itself: half-transparent red outside the accent
            // group becomes half-transparent white.
            const RGBA group = inherited.accent ? options_.tint : RGBA{1, 1, 1, 1};
            return {group.red, group.green, group.blue, group.alpha * c.alpha};
        }
        case WidgetRenderingMode::vibrant: {
            // The weights add up to 1, so white stays 1, while pure green becomes 0.7152.
            const double l = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
            return {l, l, l, c.alpha};
        }
        }
        return c;
    }

    RGBA foreground(const Environment& e, Inherited inherited) const {
        switch (e.foreground.kind) {
        case ForegroundStyle::Kind::color: return resolve(e.foreground.color, inherited);
        case ForegroundStyle::Kind::primary:
        case ForegroundStyle::Kind::secondary: {
            // White for the dark appearance and in the accented and vibrant modes, black in light
            // full colour; secondary is the same at 0.6 opacity.
            const double v = appearance_ == Appearance::dark || mode_ != WidgetRenderingMode::fullColor ? 1 : 0;
            return resolve(Color::rgba(v, v, v, e.foreground.kind == ForegroundStyle::Kind::primary ? 1 : 0.6),
                           inherited);
        }
        }
        return {};
    }
};

} // namespace

DisplayList buildDisplayList(const FrameNode& root, Size canvas, const ColorResolver& colors, WidgetRenderingMode mode,
                             Appearance appearance, const DisplayOptions& options) {
    Builder builder(colors, mode, appearance, options);
    builder.walk(root, {});
    DisplayList list;
    list.canvas = canvas;
    list.commands = std::move(builder.commands);
    list.systemActionForeground = builder.systemActionForeground;
    // A tinted home screen's widget sits on the system's tinted ground; a lock-screen widget is
    // drawn over whatever is behind it, so outside its content the picture stays transparent.
    if (mode == WidgetRenderingMode::accented) list.backdrop = RGBA{0.16, 0.22, 0.36, 1};
    return list;
}

Rect drawingReach(const DrawCommand& c) {
    // Grown on each side by 2, the line width and, for text, one scaled font size: text of size 10
    // at scale 1 with no line width reaches 12 beyond its frame.
    const double spill =
        2 + c.lineWidth + (c.kind == DrawCommand::Kind::text ? c.textRequest.font.size * c.textScale : 0);
    return {{c.rect.minX() - spill, c.rect.minY() - spill},
            {c.rect.size.width + 2 * spill, c.rect.size.height + 2 * spill}};
}

// Absent means the lists cannot be matched and no area can be given; a default Rect means nothing
// changed. Callers must keep the two apart.
std::optional<Rect> areaChanged(const DisplayList& before, const DisplayList& after) {
    if (before.canvas != after.canvas || before.backdrop != after.backdrop ||
        before.cornerRadius != after.cornerRadius || before.commands.size() != after.commands.size()) {
        return std::nullopt;
    }
    std::optional<Rect> area;
    const auto add = [&area](const Rect& r) {
        if (r.size.width <= 0 || r.size.height <= 0) return;
        area = area ? united(*area, r) : r;
    };
    // The layers open at each command, with whether their opacity changed and (then) the reach
    // of what they hold, on both sides.
    struct Open {
        bool changed = false;
        std::optional<Rect> reach;
    };
    std::vector<Open> layers;
    const auto reachInLayers = [&layers](const Rect& r) {
        // Every changed layer still open takes the rectangle, not just the innermost, since each
        // one's opacity affects what is nested in it.
        for (auto& layer : layers) {
            if (layer.changed) layer.reach = layer.reach ? united(*layer.reach, r) : r;
        }
    };
    for (std::size_t i = 0; i < before.commands.size(); ++i) {
        const DrawCommand& a = before.commands[i];
        const DrawCommand& b = after.commands[i];
        // One command more and another less leaves the counts equal, so the kinds are checked pair
        // by pair.
        if (a.kind != b.kind) return std::nullopt;
        switch (a.kind) {
        case DrawCommand::Kind::pushLayer: layers.push_back({a.opacity != b.opacity, std::nullopt}); continue;
        case DrawCommand::Kind::popLayer:
            if (layers.empty()) return std::nullopt;
            // Equal content under a changed opacity adds nothing by itself: a text in a layer
            // going from 0.4 to 1 is counted here, through the layer's reach.
            if (layers.back().reach) add(*layers.back().reach);
            layers.pop_back();
            continue;
        case DrawCommand::Kind::pushClip:
            // What is drawn under a clip lies inside it, wherever it was and is.
            if (a.rect != b.rect || !(a.shape == b.shape)) {
                add(a.rect);
                add(b.rect);
            }
            reachInLayers(a.rect);
            reachInLayers(b.rect);
            continue;
        case DrawCommand::Kind::popClip: continue;
        default: break;
        }
        // Both places count: where a moved command was must be repainted as well as where it is
        // now.
        if (!(a == b)) {
            add(drawingReach(a));
            add(drawingReach(b));
        }
        reachInLayers(drawingReach(a));
        reachInLayers(drawingReach(b));
    }
    // A layer left open has not added its reach, so the area could be too small.
    if (!layers.empty()) return std::nullopt;
    return area.value_or(Rect{});
}

GaugeRing gaugeRing(const Rect& frame) {
    GaugeRing ring;
    const double side = std::min(frame.size.width, frame.size.height);
    // For a side of 50 the line is 4 wide and the radius 25 - 2 - 1 = 22, so the outer edge stays
    // 1 inside the frame. Sides under 25 get the minimum width of 2.
    ring.lineWidth = std::max(2.0, side * 0.08);
    ring.center = {frame.midX(), frame.midY()};
    ring.radius = side / 2 - ring.lineWidth / 2 - 1;
    // From 135 degrees through 270 to 405: with y growing downwards, the open quarter is at the
    // bottom.
    ring.start = 0.75 * std::numbers::pi;
    ring.sweep = 1.5 * std::numbers::pi;
    return ring;
}

bool GaugeRing::covers(Point p) const {
    if (radius <= 0) return false;
    const double dx = p.x - center.x, dy = p.y - center.y;
    const double half = lineWidth / 2;
    // Within the arc's angles: the distance across the band; else to the nearer cap's centre.
    double angle = std::atan2(dy, dx);
    while (angle < start) angle += 2 * std::numbers::pi;
    // atan2 gives -pi to pi, so the angle is first raised to the arc's own range, 0.75 pi to 2.25
    // pi. A point straight to the right goes from 0 to 2 pi, inside; one at 0.5 pi goes to 2.5 pi,
    // in the gap.
    if (angle <= start + sweep) return std::fabs(std::hypot(dx, dy) - radius) < half;
    // In the gap only the round ends count: a disc of half the line width about each end of the
    // arc.
    for (const double end : {start, start + sweep}) {
        if (std::hypot(p.x - (center.x + radius * std::cos(end)), p.y - (center.y + radius * std::sin(end))) < half) {
            return true;
        }
    }
    return false;
}

} // namespace platform::ui
