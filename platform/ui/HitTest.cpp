#include "platform/ui/HitTest.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

bool insideShape(const Shape& shape, const Rect& frame, Point p) {
    if (!frame.contains(p)) return false;
    const double w = frame.size.width, h = frame.size.height;
    double radius = 0;
    switch (shape.kind) {
    case Shape::Kind::rectangle: return true;
    case Shape::Kind::roundedRectangle: radius = std::min(shape.cornerRadius, std::min(w, h) / 2); break;
    case Shape::Kind::capsule: radius = std::min(w, h) / 2; break;
    case Shape::Kind::circle: {
        const double r = std::min(w, h) / 2;
        const double dx = p.x - frame.midX(), dy = p.y - frame.midY();
        return dx * dx + dy * dy <= r * r;
    }
    }
    // Outside the corner squares it is inside; within one, inside the corner's circle.
    const double cx = std::clamp(p.x, frame.minX() + radius, frame.maxX() - radius);
    const double cy = std::clamp(p.y, frame.minY() + radius, frame.maxY() - radius);
    const double dx = p.x - cx, dy = p.y - cy;
    return dx * dx + dy * dy <= radius * radius + 1e-9;
}

// Whether a leaf draws something at the point.
bool drawsAt(const FrameNode& node, Point p) {
    if (!node.frame.contains(p)) return false;
    if (const auto* color = node.content<node::ColorFill>()) return !color->color.isClear();
    if (const auto* shape = node.content<node::ShapeView>()) {
        if (shape->color.isClear() || !insideShape(shape->shape, node.frame, p)) return false;
        if (!shape->strokeWidth) return true;
        // A stroke takes touches on its line only: what it encloses stays reachable beneath it.
        const double w = *shape->strokeWidth;
        const Rect inner{{node.frame.minX() + w, node.frame.minY() + w},
                         {node.frame.size.width - 2 * w, node.frame.size.height - 2 * w}};
        Shape innerShape = shape->shape;
        innerShape.cornerRadius = std::max(0.0, innerShape.cornerRadius - w);
        return inner.size.width <= 0 || inner.size.height <= 0 || !insideShape(innerShape, inner, p);
    }
    return node.isText() || node.kind == FrameKind::image || node.kind == FrameKind::gauge;
}

} // namespace

Rect tapArea(const Rect& frame, const EdgeInsets& outsets) {
    return {{frame.minX() - outsets.leading, frame.minY() - outsets.top},
            {frame.size.width + outsets.leading + outsets.trailing, frame.size.height + outsets.top + outsets.bottom}};
}

namespace {

struct Hit {
    enum class What { nothing, blocked, control };
    What what = What::nothing;
    std::optional<TapAction> action;
};

// Topmost first: children in reverse drawing order, before the node itself.
Hit find(const FrameNode& node, Point p) {
    if (const auto* allows = node.modifier<modifier::AllowsHitTesting>(); allows && !allows->enabled) return {};
    if (node.modifier<modifier::Hidden>() != nullptr) return {};
    if (const auto* shape = node.modifier<modifier::ContentShape>()) {
        // The whole shape takes touches, and nothing outside it; a touch in its reach beyond the
        // frame counts as one at the nearest point of the frame.
        if (!insideShape(shape->shape, tapArea(node.frame, shape->outsets), p)) return {};
        const Point q{std::clamp(p.x, node.frame.minX(), std::nextafter(node.frame.maxX(), node.frame.minX())),
                      std::clamp(p.y, node.frame.minY(), std::nextafter(node.frame.maxY(), node.frame.minY()))};
        const Hit inner = [&] {
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
                const Hit h = find(*it, q);
                if (h.what != Hit::What::nothing) return h;
            }
            return Hit{};
        }();
        return inner.what == Hit::What::nothing ? Hit{Hit::What::blocked, std::nullopt} : inner;
    }
    // Controls take touches over their whole frame.
    if (const auto* link = node.content<node::Link>(); link && node.frame.contains(p)) {
        return {Hit::What::control, TapAction{TapAction::Kind::link, std::nullopt, std::nullopt, link->destination}};
    }
    if (const auto* button = node.content<node::Button>(); button && node.frame.contains(p)) {
        // A disabled button is drawn, but a tap on it falls through to the widget URL.
        if (!button->enabled) return {Hit::What::blocked, std::nullopt};
        return {Hit::What::control, TapAction{TapAction::Kind::intent, button->intent, std::nullopt, std::nullopt}};
    }
    if (const auto* toggle = node.content<node::Toggle>()) {
        // A toggle's style decides its area (usually with a content shape).
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            if (find(*it, p).what != Hit::What::nothing) {
                return {Hit::What::control,
                        TapAction{TapAction::Kind::toggle, toggle->intent, !toggle->isOn, std::nullopt}};
            }
        }
        return {};
    }
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
        const Hit h = find(*it, p);
        if (h.what != Hit::What::nothing) return h;
    }
    if (node.children.empty() && drawsAt(node, p)) return {Hit::What::blocked, std::nullopt};
    return {};
}

// The innermost widget URL whose view holds the point.
std::optional<foundation::URL> widgetURLAt(const FrameNode& node, Point p) {
    std::optional<foundation::URL> found;
    if (const auto* url = node.modifier<modifier::WidgetURL>()) found = url->url;
    for (const auto& child : node.children) {
        if (!child.frame.contains(p)) continue;
        if (auto inner = widgetURLAt(child, p)) return inner;
    }
    return found;
}

// The outermost widget URL: it stands for the whole widget, also where its view leaves a margin.
std::optional<foundation::URL> widgetURLOf(const FrameNode& node) {
    if (const auto* url = node.modifier<modifier::WidgetURL>()) return url->url;
    for (const auto& child : node.children) {
        if (auto inner = widgetURLOf(child)) return inner;
    }
    return std::nullopt;
}

std::string joined(const std::vector<AccessibilityElement>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (part.label.empty()) continue;
        if (!out.empty()) out += ", ";
        out += part.label;
    }
    return out;
}

void collect(const FrameNode& node, std::vector<AccessibilityElement>& out) {
    if (node.modifier<modifier::Hidden>() != nullptr) return;
    if (const auto* a = node.modifier<modifier::Accessibility>()) {
        if (a->hidden) return;
        if (a->label || a->combine) {
            std::vector<AccessibilityElement> inner;
            for (const auto& child : node.children) collect(child, inner);
            AccessibilityElement element{a->label.value_or(joined(inner)), AccessibilityRole::text, std::nullopt,
                                         node.frame};
            // A control keeps its role under a label of its own.
            for (const auto& i : inner) {
                if (i.role != AccessibilityRole::text && i.role != AccessibilityRole::image) {
                    element.role = i.role;
                    element.isOn = i.isOn;
                }
            }
            if (!element.label.empty() || element.role != AccessibilityRole::text) out.push_back(std::move(element));
            return;
        }
    }
    const auto control = [&](AccessibilityRole role, std::optional<bool> isOn) {
        std::vector<AccessibilityElement> inner;
        for (const auto& child : node.children) collect(child, inner);
        out.push_back({joined(inner), role, isOn, node.frame});
    };
    if (node.content<node::Link>()) return control(AccessibilityRole::link, std::nullopt);
    if (node.content<node::Button>()) return control(AccessibilityRole::button, std::nullopt);
    if (const auto* toggle = node.content<node::Toggle>()) {
        // The toggle's own label speaks, even though it is not drawn.
        out.push_back({node.text, AccessibilityRole::toggle, toggle->isOn, node.frame});
        return;
    }
    if (node.isText()) {
        if (!node.text.empty()) out.push_back({node.text, AccessibilityRole::text, std::nullopt, node.frame});
        return;
    }
    // A symbol says its name ("minus", "play fill"); other images only with a label of their own.
    if (const auto* image = node.content<node::Image>(); image && image->systemSymbol) {
        std::string name = image->name;
        std::replace(name.begin(), name.end(), '.', ' ');
        out.push_back({name, AccessibilityRole::image, std::nullopt, node.frame});
        return;
    }
    if (node.kind == FrameKind::gauge) {
        out.push_back({"", AccessibilityRole::gauge, std::nullopt, node.frame});
    }
    for (const auto& child : node.children) collect(child, out);
}

} // namespace

std::optional<TapAction> hitTest(const FrameNode& root, Point point) {
    const Hit hit = find(root, point);
    if (hit.what == Hit::What::control) return hit.action;
    if (!root.frame.contains(point)) return std::nullopt;
    auto url = widgetURLAt(root, point);
    if (!url) url = widgetURLOf(root);
    if (url) return TapAction{TapAction::Kind::widgetURL, std::nullopt, std::nullopt, *url};
    return std::nullopt;
}

std::vector<AccessibilityElement> accessibilityElements(const FrameNode& root) {
    std::vector<AccessibilityElement> out;
    collect(root, out);
    return out;
}

} // namespace platform::ui
