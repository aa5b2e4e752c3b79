#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::ui {

// Points, in a coordinate space whose y grows downwards.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The whole of `inner` lies inside, give or take `tolerance` on each edge.
    bool contains(const Rect& inner, double tolerance = 0) const {
        return inner.minX() >= minX() - tolerance && inner.minY() >= minY() - tolerance &&
               inner.maxX() <= maxX() + tolerance && inner.maxY() <= maxY() + tolerance;
    }
    Rect offsetBy(double dx, double dy) const { return {{origin.x + dx, origin.y + dy}, size}; }
    bool operator==(const Rect&) const = default;
};

// Every coordinate and length is a finite number.
inline bool isFinite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// The smallest rectangle holding both.
inline Rect united(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// What two rectangles share; empty (at the edge where they stop meeting) when they do not meet.
inline Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return {{x0, y0}, {std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)}};
}

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
    bool operator==(const EdgeInsets&) const = default;
};

enum class Axis { horizontal, vertical };

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static constexpr Alignment trailing() { return {HorizontalAlignment::trailing, VerticalAlignment::center}; }
    static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static constexpr Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
    static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    static constexpr Alignment topTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::top}; }
    static constexpr Alignment bottomLeading() { return {HorizontalAlignment::leading, VerticalAlignment::bottom}; }
    static constexpr Alignment bottomTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::bottom}; }
    bool operator==(const Alignment&) const = default;
};

// What a parent offers a child on each axis: a length, or nothing (the child's ideal).
// Zero asks for the minimum, infinity for the maximum.
struct ProposedSize {
    std::optional<double> width;
    std::optional<double> height;

    static constexpr ProposedSize unspecified() { return {}; }
    static ProposedSize exactly(Size s) { return {s.width, s.height}; }
    std::optional<double> along(Axis axis) const { return axis == Axis::horizontal ? width : height; }
    bool operator==(const ProposedSize&) const = default;
};

inline double along(Size s, Axis axis) {
    return axis == Axis::horizontal ? s.width : s.height;
}
inline Axis other(Axis axis) {
    return axis == Axis::horizontal ? Axis::vertical : Axis::horizontal;
}

// Builds a size or proposal from a length along an axis and one across it.
inline Size sizeAlong(Axis axis, double main, double cross) {
    return axis == Axis::horizontal ? Size{main, cross} : Size{cross, main};
}
inline ProposedSize proposalAlong(Axis axis, std::optional<double> main, std::optional<double> cross) {
    return axis == Axis::horizontal ? ProposedSize{main, cross} : ProposedSize{cross, main};
}

// Where a child of `child` size goes inside `container`, aligned.
inline Point aligned(Size child, Size container, Alignment alignment) {
    const auto place = [](double inner, double outer, int where) {
        return where == 0 ? 0.0 : where == 1 ? (outer - inner) / 2 : outer - inner;
    };
    return {place(child.width, container.width, static_cast<int>(alignment.horizontal)),
            place(child.height, container.height, static_cast<int>(alignment.vertical))};
}

} // namespace platform::ui
