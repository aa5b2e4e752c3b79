// The artwork's loader: a strict reader for the handful of SVG elements the artwork is made of.
// Shapes become paths exactly as an SVG renderer builds them (circles of four curves, rounded
// corners and arcs as curves of at most a quarter turn), so the pictures match what the artwork's
// authors saw.

#include "platform/ui/render/VectorArt.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace platform::ui::render {
namespace {

using Segment = VectorArt::Segment;

// Exactly the four characters XML counts as white space. std::isspace would also accept form feed
// and vertical tab, and would depend on the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a name ends is decided here: '=', '/', '>' and spaces all stop it, so `<g/>` yields the
// name g and leaves "/>" for the caller. A digit or '-' is accepted in first place too.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
}

// Numbers as SVG writes them: an optional sign, digits with an optional fraction and exponent.
// `text` is advanced past the number and a separator (spaces and at most one comma).
[[nodiscard]] std::optional<double> number(std::string_view& text) {
    // All work is done on this index and `text` changes only at the end, so a failed call leaves
    // the caller's view where it was.
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    // The sign is read by hand because std::from_chars does not accept a leading '+'.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A second sign, or a name such as "inf", is not a number here.
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return std::nullopt;
    double value = 0;
    // Parsing stops at the first character that cannot continue the number, which is how SVG's
    // packed lists split: "10-5" gives 10 and then -5, and "0.5.5" gives 0.5 and then .5.
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // A value too large for a double comes back as an error here, so no infinity reaches the
    // geometry.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    i = static_cast<std::size_t>(end - text.data());
    while (i < text.size() && isSpace(text[i])) ++i;
    // Only one comma is taken. In "1,,2" the second comma is left at the front, and the next call
    // to number fails on it.
    if (i < text.size() && text[i] == ',') {
        ++i;
        while (i < text.size() && isSpace(text[i])) ++i;
    }
    text.remove_prefix(i);
    return negative ? -value : value;
}

// An arc's flag: one digit, 0 or 1, which needs no separator after it.
[[nodiscard]] std::optional<bool> flag(std::string_view& text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    // Reading a single character is what lets flags run together: in "0110" the two flags are 0
    // and 1 and the number after them is 10. Calling number here would swallow all four digits.
    if (text.empty() || (text.front() != '0' && text.front() != '1')) return std::nullopt;
    const bool value = text.front() == '1';
    text.remove_prefix(1);
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    if (!text.empty() && text.front() == ',') text.remove_prefix(1);
    return value;
}

// A length in user units: a number, "px" allowed.
[[nodiscard]] std::optional<double> length(std::string_view text) {
    // The size test keeps a bare "px" intact, so it fails as a number below instead of becoming an
    // empty text.
    if (text.size() > 2 && text.substr(text.size() - 2) == "px") text.remove_suffix(2);
    auto value = number(text);
    // Whatever number leaves over makes the whole length invalid, so "5em" and "50%" are refused
    // rather than read as 5 and 50.
    if (!value || !text.empty()) return std::nullopt;
    return value;
}

// Builds a path as the renderers of SVG do, arcs included.
class PathBuilder {
public:
    std::vector<Segment> path;

    // Only a reservation: longer paths grow the vector as usual.
    PathBuilder() { path.reserve(8); } // a circle's or a rounded corner's few pieces at once

    // Begins a subpath. The start is remembered beside the current point because close returns to
    // it.
    void moveTo(double x, double y) {
        add(Segment::move, {x, y});
        x_ = startX_ = x;
        y_ = startY_ = y;
    }
    void lineTo(double x, double y) {
        add(Segment::line, {x, y});
        x_ = x;
        y_ = y;
    }
    void curveTo(double x1, double y1, double x2, double y2, double x, double y) {
        add(Segment::curve, {x1, y1, x2, y2, x, y});
        x_ = x;
        y_ = y;
    }
    // After a close the current point is the subpath's start, not the last point drawn, so a
    // relative command that follows is measured from there.
    void close() {
        add(Segment::close, {});
        x_ = startX_;
        y_ = startY_;
    }
    double x() const { return x_; }
    double y() const { return y_; }

    // An elliptical arc from the current point: turned into its centre and angles, then drawn as
    // curves of at most a quarter turn each.
    void arcTo(double rx, double ry, double rotationDegrees, bool largeArc, bool sweep, double x2, double y2) {
        // Copied first because lineTo and segment move the current point while the formulas below
        // still need the arc's start.
        const double x1 = x_, y1 = y_;
        const auto near = [](double a, double b) { return std::fabs(a - b) < 1.0 / 256; };
        // An arc whose ends coincide has no definite centre, so nothing is added and the current
        // point stays as it is. This also means a full circle cannot be drawn with one arc.
        if (near(x1, x2) && near(y1, y2)) return;
        // A flat ellipse would divide by zero below; SVG draws such an arc as a straight line.
        if (near(rx, 0) || near(ry, 0)) {
            lineTo(x2, y2);
            return;
        }
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        const double phi = rotationDegrees * M_PI / 180.0;
        const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
        // Half the chord, turned into the ellipse's own axes by the next two lines. There the
        // start is (x1p, y1p) and the end is its negative, which is why vx and vy below use -x1p
        // and -y1p.
        const double midX = (x1 - x2) / 2, midY = (y1 - y2) / 2;
        const double x1p = cosPhi * midX + sinPhi * midY;
        const double y1p = -sinPhi * midX + cosPhi * midY;
        // Radii too small to reach the end point grow uniformly until they do.
        const double lambda = (x1p / rx) * (x1p / rx) + (y1p / ry) * (y1p / ry);
        // For an arc from (0,0) to (10,0) with both radii 1, x1p is -5 and lambda is 25, so both
        // radii become 5 and the chord is exactly a diameter.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double d = (rx * y1p) * (rx * y1p) + (ry * x1p) * (ry * x1p);
        if (d == 0) return;
        // The distance of the centre from the chord's middle, as a factor. When the radii have
        // just been grown, the difference is 0 up to rounding and may come out slightly negative;
        // fabs keeps the root real.
        double k = std::sqrt(std::fabs((rx * ry) * (rx * ry) / d - 1));
        // Two ellipses of these radii pass through both ends, with centres on opposite sides of
        // the chord. The sign picks the one on which the wanted size and direction of arc occur
        // together.
        if (sweep == largeArc) k = -k;
        const double cxp = k * rx * y1p / ry;
        const double cyp = -k * ry * x1p / rx;
        // Back from the ellipse's axes to the path's own: rotate the centre, then add the chord's
        // middle that was taken out above.
        const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
        const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;
        // The start seen from the centre with the radii divided out, so that angles can be
        // measured as on a unit circle. (vx, vy) is the same for the end.
        const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
        const double uLength = std::sqrt(std::fabs(ux * ux + uy * uy));
        if (uLength == 0) return;
        // Rounding can push the quotient a little past 1, for which acos returns NaN, hence the
        // clamp. acos gives only 0 to pi, so the sign of uy supplies the lower or upper half.
        double theta1 = std::acos(std::clamp(ux / uLength, -1.0, 1.0));
        if (uy < 0) theta1 = -theta1;
        const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
        const double vLength = std::sqrt(std::fabs(vx * vx + vy * vy));
        if (vLength == 0) return;
        double delta = std::acos(std::clamp((ux * vx + uy * vy) / (uLength * vLength), -1.0, 1.0));
        // The cross product gives the direction of the shorter way from start to end, which acos
        // alone cannot tell.
        if (ux * vy - uy * vx < 0) delta = -delta;
        if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) return;
        // The angle must run the way the sweep flag says: positive for sweep, negative otherwise.
        // A delta of -90 degrees with sweep set becomes 270 degrees, the long way round.
        if (sweep && delta < 0) {
            delta += 2 * M_PI;
        } else if (!sweep && delta > 0) {
            delta -= 2 * M_PI;
        }
        // At most four pieces: the count is small and finite whatever the input.
        const int pieces = static_cast<int>(std::ceil(std::fabs(delta / (M_PI * 0.5 + 0.001))));
        const double step = delta / pieces;
        double theta = theta1;
        for (int i = 0; i < pieces; ++i) {
            segment(cx, cy, rx, ry, sinPhi, cosPhi, theta, theta + step);
            theta += step;
        }
    }

private:
    double x_ = 0, y_ = 0, startX_ = 0, startY_ = 0;

    // Copies only as many coordinates as the kind uses; the rest of the array keeps whatever
    // Segment starts with. Coordinates are stored absolute, since relative commands are resolved
    // before they get here.
    void add(Segment::Kind kind, std::initializer_list<double> points) {
        Segment s;
        s.kind = kind;
        std::copy(points.begin(), points.end(), s.points);
        path.push_back(s);
    }

    // One curve for the angles th0 to th1. It begins at the current point, which must already lie
    // at th0; arcTo ensures this by drawing the pieces in order.
    void segment(double cx, double cy, double rx, double ry, double sinPhi, double cosPhi, double th0, double th1) {
        const double half = 0.5 * (th1 - th0);
        // The length of the control handles relative to the radius, equal to 4/3 times the tangent
        // of a quarter of the piece's angle. For a quarter turn that is 0.5523, the constant
        // ellipsePath uses. For a negative angle t is negative too, so the handles point the right
        // way without a separate case.
        const double t = (8.0 / 3.0) * std::sin(half * 0.5) * std::sin(half * 0.5) / std::sin(half);
        const double ax = rx * (std::cos(th0) - t * std::sin(th0)), ay = ry * (std::sin(th0) + t * std::cos(th0));
        const double cx3 = rx * std::cos(th1), cy3 = ry * std::sin(th1);
        const double bx = cx3 + rx * (t * std::sin(th1)), by = cy3 + ry * (-t * std::cos(th1));
        // The points are worked out on an unrotated ellipse about the origin; these two turn them
        // by phi and move them to the centre.
        const auto px = [&](double x, double y) { return cx + cosPhi * x - sinPhi * y; };
        const auto py = [&](double x, double y) { return cy + sinPhi * x + cosPhi * y; };
        curveTo(px(ax, ay), py(ax, ay), px(bx, by), py(bx, by), px(cx3, cy3), py(cx3, cy3));
    }
};

foundation::Result<std::vector<Segment>> pathData(std::string_view d) {
    PathBuilder b;
    // The command in force, 0 when a letter is required. It outlives one turn of the loop because
    // SVG lets a command be repeated by giving only more numbers: "L1 1 2 2" is two lines.
    char command = 0;
    bool any = false;
    const auto fail = [](const std::string& why) { return foundation::Failure{"path data: " + why}; };
    while (true) {
        while (!d.empty() && (isSpace(d.front()) || d.front() == ',')) d.remove_prefix(1);
        // Data that is empty or only spaces and commas ends here with an empty path and no error;
        // the element then adds no shape.
        if (d.empty()) break;
        const char c = d.front();
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            command = c;
            d.remove_prefix(1);
        } else if (command == 0) {
            return fail("it must begin with a command");
        }
        if (!any && command != 'M' && command != 'm') return fail("it must begin with a move");
        any = true;
        // In ASCII the lower-case letters come after the upper-case ones, so this comparison is
        // enough to tell relative commands from absolute ones.
        const bool relative = command >= 'a';
        // The origin is fixed once per command, before its numbers are drawn, so all three points
        // of a relative curve count from the curve's start. A leading 'm' counts from (0,0) and is
        // therefore the same as 'M'.
        const double ox = relative ? b.x() : 0, oy = relative ? b.y() : 0;
        switch (command) {
        case 'M':
        case 'm': {
            // Declarators are evaluated from left to right, so x is read before y. As arguments of
            // a single call the two reads would have no guaranteed order.
            const auto x = number(d), y = number(d);
            if (!x || !y) return fail("a move needs two numbers");
            b.moveTo(ox + *x, oy + *y);
            command = relative ? 'l' : 'L'; // further pairs are lines
            break;
        }
        case 'L':
        case 'l': {
            const auto x = number(d), y = number(d);
            if (!x || !y) return fail("a line needs two numbers");
            b.lineTo(ox + *x, oy + *y);
            break;
        }
        case 'H':
        case 'h': {
            const auto x = number(d);
            if (!x) return fail("a horizontal line needs a number");
            // The coordinate that is not given comes from the builder as it is, without the
            // origin, because b.y() is already absolute.
            b.lineTo(ox + *x, b.y());
            break;
        }
        case 'V':
        case 'v': {
            const auto y = number(d);
            if (!y) return fail("a vertical line needs a number");
            b.lineTo(b.x(), oy + *y);
            break;
        }
        case 'C':
        case 'c': {
            double p[6];
            for (double& v : p) {
                const auto n = number(d);
                if (!n) return fail("a curve needs six numbers");
                v = *n;
            }
            b.curveTo(ox + p[0], oy + p[1], ox + p[2], oy + p[3], ox + p[4], oy + p[5]);
            break;
        }
        case 'A':
        case 'a': {
            // All seven values are read before any is tested. Reading on after a failure does no
            // harm, as the test below rejects the arc before anything is drawn.
            const auto rx = number(d), ry = number(d), rotation = number(d);
            const auto large = flag(d), sweep = flag(d);
            const auto x = number(d), y = number(d);
            if (!rx || !ry || !rotation || !large || !sweep || !x || !y) return fail("an arc needs seven values");
            b.arcTo(*rx, *ry, *rotation, *large, *sweep, ox + *x, oy + *y);
            break;
        }
        case 'Z':
        case 'z':
            b.close();
            command = 0; // a number after a close is an error
            break;
        default: return fail(std::string("the command '") + c + "' is not drawn");
        }
    }
    return b.path;
}

std::vector<Segment> rectPath(double x, double y, double w, double h, std::optional<double> rxGiven,
                              std::optional<double> ryGiven) {
    PathBuilder b;
    // A rectangle without area gives an empty path, which element treats as nothing to draw rather
    // than as an error.
    if (w <= 0 || h <= 0) return {};
    // A radius given alone serves for both directions; with neither given the corners are square.
    double rx = rxGiven.value_or(ryGiven.value_or(0)), ry = ryGiven.value_or(rxGiven.value_or(0));
    // Limited to half a side so that opposite corners meet but do not overlap: for a width of 10,
    // a height of 4 and rx 3 alone, rx stays 3 and ry becomes 2.
    rx = std::min(std::fabs(rx), w / 2);
    ry = std::min(std::fabs(ry), h / 2);
    const auto zero = [](double v) { return std::fabs(v) < 1.0 / 256; };
    // The same threshold as in arcTo. If either radius is negligible both become exactly 0, so the
    // comparison with 0 below can choose square corners.
    if (zero(rx)) {
        ry = 0;
    } else if (zero(ry)) {
        rx = 0;
    }
    if (rx == 0) {
        b.moveTo(x, y);
        b.lineTo(x + w, y);
        b.lineTo(x + w, y + h);
        b.lineTo(x, y + h);
        b.lineTo(x, y);
    } else {
        // Clockwise on screen from the end of the top-left corner. Each arc takes its start from
        // the current point, so the line before it must stop exactly one radius short of the
        // corner.
        b.moveTo(x + rx, y);
        b.lineTo(x + w - rx, y);
        b.arcTo(rx, ry, 0, false, true, x + w, y + ry);
        b.lineTo(x + w, y + h - ry);
        b.arcTo(rx, ry, 0, false, true, x + w - rx, y + h);
        b.lineTo(x + rx, y + h);
        b.arcTo(rx, ry, 0, false, true, x, y + h - ry);
        b.lineTo(x, y + ry);
        b.arcTo(rx, ry, 0, false, true, x + rx, y);
    }
    b.close();
    return b.path;
}

std::vector<Segment> ellipsePath(double cx, double cy, double rx, double ry) {
    PathBuilder b;
    // As with rectPath, a size of zero or less means nothing is drawn.
    if (rx <= 0 || ry <= 0) return {};
    // Four curves, each a quarter of the ellipse.
    const double k = 0.5522847498;
    // Starts at the rightmost point and goes on through the bottom, the left and the top, y
    // growing downwards. appendPath draws circles with the same points and constant, so the two
    // must be changed together.
    b.moveTo(cx + rx, cy);
    b.curveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    b.curveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    b.curveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    b.curveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    b.close();
    return b.path;
}

// translate(x [y]), scale(x [y]), rotate(a [cx cy]) and matrix(a b c d e f), one after another.
[[nodiscard]] std::optional<std::vector<cairo_matrix_t>> transformList(std::string_view text) {
    std::vector<cairo_matrix_t> result;
    while (true) {
        while (!text.empty() && (isSpace(text.front()) || text.front() == ',')) text.remove_prefix(1);
        // An empty attribute is a valid list of no transforms, which differs from nullopt, the
        // sign of a list that cannot be read.
        if (text.empty()) return result;
        const auto open = text.find('(');
        const auto close = text.find(')');
        // Both searches start at the front of what is left, so a ')' that comes before the '('
        // belongs to no function and refuses the list.
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
        std::string_view name = text.substr(0, open);
        while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
        std::string_view arguments = text.substr(open + 1, close - open - 1);
        text.remove_prefix(close + 1);
        std::vector<double> v;
        while (!arguments.empty()) {
            const auto n = number(arguments);
            // No function takes more than six numbers, so a seventh ends the reading at once.
            if (!n || v.size() == 6) return std::nullopt;
            v.push_back(*n);
        }
        cairo_matrix_t m;
        if (name == "translate" && (v.size() == 1 || v.size() == 2)) {
            cairo_matrix_init_translate(&m, v[0], v.size() == 2 ? v[1] : 0);
        } else if (name == "scale" && (v.size() == 1 || v.size() == 2)) {
            // A single factor scales both directions, while a single translate number leaves y at
            // 0.
            cairo_matrix_init_scale(&m, v[0], v.size() == 2 ? v[1] : v[0]);
        } else if (name == "rotate" && (v.size() == 1 || v.size() == 3)) {
            const double cx = v.size() == 3 ? v[1] : 0, cy = v.size() == 3 ? v[2] : 0;
            // Each cairo_matrix call here adds a step that acts on a point before the earlier
            // ones. Read backwards, the centre goes to the origin, the turn is made and the centre
            // goes back, so rotate(90 10 10) leaves (10,10) in place.
            cairo_matrix_init_translate(&m, cx, cy);
            cairo_matrix_rotate(&m, v[0] * M_PI / 180.0);
            cairo_matrix_translate(&m, -cx, -cy);
        } else if (name == "matrix" && v.size() == 6) {
            cairo_matrix_init(&m, v[0], v[1], v[2], v[3], v[4], v[5]);
        } else {
            return std::nullopt;
        }
        // Kept in written order and not multiplied together: fillShape and vectorArtDeviceBounds
        // hand them to cairo_transform one by one, which makes the last one written act on the
        // shape first, as SVG requires.
        result.push_back(m);
    }
}

[[nodiscard]] std::optional<std::array<double, 3>> color(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text == "black") return std::array<double, 3>{0, 0, 0};
    if (text == "white") return std::array<double, 3>{1, 1, 1};
    // The length is tested before the first character is looked at, so an empty text never reaches
    // front().
    if (text.size() != 4 && text.size() != 7) return std::nullopt;
    if (text.front() != '#') return std::nullopt;
    std::array<double, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        int value = 0;
        if (text.size() == 4) {
            const int d = hex(text[1 + i]);
            if (d < 0) return std::nullopt;
            // A short digit stands for itself twice, and 16d + d is 17d: 'f' gives 255 and '8'
            // gives 136, the same as "88".
            value = d * 17;
        } else {
            const int hi = hex(text[1 + 2 * i]), lo = hex(text[2 + 2 * i]);
            if (hi < 0 || lo < 0) return std::nullopt;
            value = hi * 16 + lo;
        }
        rgb[i] = value / 255.0;
    }
    return rgb;
}

// What an element passes on to its children.
struct Style {
    std::optional<std::array<double, 3>> fill = std::array<double, 3>{0, 0, 0}; // absent: "none"
    double fillOpacity = 1;
    bool evenOdd = false;
    std::vector<cairo_matrix_t> transforms;
};

// A reader that walks the text once, left to right, with at_ as its only position. Nested elements
// are followed by recursion between children and element. The text is not copied, so it must
// outlive the parser, and parse is meant for one call per object.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    foundation::Result<VectorArt> parse() {
        if (!document()) return foundation::Failure{error_};
        return art_;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
    VectorArt art_;

    // Keeps the first message, so the innermost cause survives. It returns false so that a bool
    // function can report and leave in one statement.
    bool fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }

    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }
    // at_ must not exceed the text's size, because substr throws beyond it. Each advance in this
    // class is preceded by a test that the characters are there.
    bool startsWith(std::string_view s) const { return text_.substr(at_).substr(0, s.size()) == s; }

    // Spaces, comments and (before the root) the XML declaration.
    [[nodiscard]] bool skipMisc(bool declarationAllowed) {
        while (true) {
            skipSpace();
            if (startsWith("<!--")) {
                // The search begins after the four opening characters, so the dashes of "<!-->"
                // are not taken for the comment's end.
                const auto end = text_.find("-->", at_ + 4);
                if (end == std::string_view::npos) return fail("a comment is not closed");
                at_ = end + 3;
            } else if (declarationAllowed && startsWith("<?xml")) {
                const auto end = text_.find("?>", at_);
                if (end == std::string_view::npos) return fail("the XML declaration is not closed");
                at_ = end + 2;
            } else {
                return true;
            }
        }
    }

    // A start tag; its names and values point into the text.
    struct Tag {
        std::string_view name;
        std::vector<std::pair<std::string_view, std::string_view>> attributes;
        bool empty = false;

        std::optional<std::string_view> find(std::string_view attribute) const {
            for (const auto& [n, v] : attributes) {
                if (n == attribute) return v;
            }
            return std::nullopt;
        }
        std::string named() const { return "<" + std::string(name) + ">"; }
    };

    [[nodiscard]] std::optional<Tag> tag() {
        Tag t;
        // The caller must already have seen '<' at at_; document and children both test for it.
        ++at_; // '<'
        const std::size_t nameStart = at_;
        while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
        t.name = text_.substr(nameStart, at_ - nameStart);
        if (t.name.empty()) {
            fail("an element has no name");
            return std::nullopt;
        }
        while (true) {
            skipSpace();
            if (at_ >= text_.size()) {
                fail(t.named() + " is not closed");
                return std::nullopt;
            }
            if (text_[at_] == '>') {
                ++at_;
                return t;
            }
            if (startsWith("/>")) {
                at_ += 2;
                // Tells the caller that no end tag will follow, so children must not be called for
                // this element.
                t.empty = true;
                return t;
            }
            const std::size_t start = at_;
            while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
            const std::string_view name = text_.substr(start, at_ - start);
            skipSpace();
            if (name.empty() || at_ >= text_.size() || text_[at_] != '=') {
                fail(t.named() + " has an attribute without a value");
                return std::nullopt;
            }
            ++at_;
            skipSpace();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
                fail(t.named() + " has an unquoted attribute");
                return std::nullopt;
            }
            const char quote = text_[at_++];
            // Looks for the same quote that opened the value, so the other kind may appear inside
            // it.
            const auto end = text_.find(quote, at_);
            if (end == std::string_view::npos) {
                fail(t.named() + " has an unclosed attribute");
                return std::nullopt;
            }
            const std::string_view value = text_.substr(at_, end - at_);
            at_ = end + 1;
            // Values are used as they stand in the text. Decoding an entity would need storage of
            // its own, which these views do not have, so such a value is refused.
            if (value.find_first_of("&<") != std::string_view::npos) {
                fail(t.named() + " " + std::string(name) + ": entities are not read");
                return std::nullopt;
            }
            if (t.find(name)) {
                fail(t.named() + " has " + std::string(name) + " twice");
                return std::nullopt;
            }
            t.attributes.emplace_back(name, value);
        }
    }

    [[nodiscard]] bool document() {
        if (!skipMisc(true)) return false;
        if (at_ >= text_.size() || text_[at_] != '<') return fail("it does not begin with <svg>");
        // A document type declaration ends here as well: '!' is not a name character, so tag
        // reports an element without a name.
        auto root = tag();
        if (!root) return false;
        if (root->name != "svg") return fail("the root element is " + root->named() + ", not <svg>");
        if (!rootSize(*root)) return false;
        Style style;
        // `<svg/>` is accepted and yields artwork with a size and no shapes.
        if (!root->empty && !children("svg", style)) return false;
        if (!skipMisc(false)) return false;
        if (at_ != text_.size()) return fail("something follows </svg>");
        return true;
    }

    [[nodiscard]] bool rootSize(const Tag& root) {
        for (const auto& [name, value] : root.attributes) {
            // Unknown attributes are errors rather than ignored, so a picture that relies on
            // something this reader does not do fails to load instead of looking wrong.
            if (name != "xmlns" && name != "width" && name != "height" && name != "viewBox" && name != "version") {
                return fail("<svg> " + std::string(name) + " is not read");
            }
        }
        std::optional<double> width, height;
        if (const auto value = root.find("width")) {
            width = length(*value);
            if (!width || *width <= 0) return fail("<svg> width must be a positive length");
        }
        if (const auto value = root.find("height")) {
            height = length(*value);
            if (!height || *height <= 0) return fail("<svg> height must be a positive length");
        }
        if (const auto value = root.find("viewBox")) {
            std::string_view v = *value;
            const auto x = number(v), y = number(v), w = number(v), h = number(v);
            // The view must be used up entirely, so a fifth number is an error too. Sizes have to
            // be positive because enterViewBox divides by them.
            if (!x || !y || !w || !h || !v.empty() || *w <= 0 || *h <= 0)
                return fail("<svg> viewBox is not four numbers");
            art_.viewX = *x;
            art_.viewY = *y;
            art_.viewWidth = *w;
            art_.viewHeight = *h;
        } else if (width && height) {
            art_.viewWidth = *width;
            art_.viewHeight = *height;
        } else {
            return fail("<svg> needs a viewBox or a width and a height");
        }
        // Either side may be missing on its own. With viewBox "0 0 200 100" and width 50 the size
        // becomes 50 by 100, and enterViewBox then fits the picture into it.
        art_.width = width.value_or(art_.viewWidth);
        art_.height = height.value_or(art_.viewHeight);
        return true;
    }

    // The content of an element up to its end tag.
    [[nodiscard]] bool children(std::string_view parent, const Style& style) {
        while (true) {
            if (!skipMisc(false)) return false;
            if (at_ >= text_.size()) return fail("<" + std::string(parent) + "> is not closed");
            if (text_[at_] != '<') return fail("text inside <" + std::string(parent) + "> is not drawn");
            // This test must come before tag, which would see '/' and complain of a missing name.
            // Comments are already gone, so what starts with "<!" further down is a real
            // declaration.
            if (startsWith("</")) {
                at_ += 2;
                const std::size_t start = at_;
                while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
                const std::string_view name = text_.substr(start, at_ - start);
                skipSpace();
                if (name != parent || at_ >= text_.size() || text_[at_] != '>') {
                    return fail("</" + std::string(name) + "> does not close <" + std::string(parent) + ">");
                }
                ++at_;
                return true;
            }
            if (startsWith("<!") || startsWith("<?")) return fail("declarations inside <svg> are not read");
            auto child = tag();
            if (!child || !element(*child, style)) return false;
        }
    }

    [[nodiscard]] bool element(const Tag& t, const Style& parentStyle) {
        // The elements drawn, and the lengths each reads.
        static const std::pair<std::string_view, std::vector<std::string_view>> kinds[] = {
            {"g", {}},
            {"rect", {"x", "y", "width", "height", "rx", "ry"}},
            {"circle", {"cx", "cy", "r"}},
            {"ellipse", {"cx", "cy", "rx", "ry"}},
            {"path", {}},
        };
        const auto kind =
            std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == t.name; });
        if (kind == std::end(kinds)) return fail(t.named() + " is not drawn");
        // A length's place in this list is its index in `lengths`: for rect, 0 is x and 5 is ry.
        // Reordering a list means changing the indices used below, and a list longer than six
        // needs a larger array.
        const std::vector<std::string_view>& lengthNames = kind->second;
        Style style = parentStyle;
        std::optional<double> lengths[6];
        for (const auto& [name, value] : t.attributes) {
            if (name == "fill") {
                if (value == "none") {
                    style.fill.reset();
                } else if (auto c = color(value)) {
                    style.fill = *c;
                } else {
                    return fail(t.named() + " fill \"" + std::string(value) + "\" is not a colour that is read");
                }
            } else if (name == "fill-opacity") {
                auto v = length(value);
                if (!v) return fail(t.named() + " fill-opacity is not a number");
                style.fillOpacity = std::clamp(*v, 0.0, 1.0);
            } else if (name == "fill-rule") {
                if (value != "evenodd" && value != "nonzero") return fail(t.named() + " fill-rule is not read");
                style.evenOdd = value == "evenodd";
            } else if (name == "transform") {
                auto list = transformList(value);
                if (!list) return fail(t.named() + " transform \"" + std::string(value) + "\" is not read");
                // Added after the inherited ones, so the element's own transforms act on its
                // points before those of the groups around it.
                style.transforms.insert(style.transforms.end(), list->begin(), list->end());
            } else if (name == "id" || (name == "d" && t.name == "path")) {
                // An id names nothing drawn; a path's data is read below.
            } else if (const auto at = std::find(lengthNames.begin(), lengthNames.end(), name);
                       at != lengthNames.end()) {
                auto v = length(value);
                if (!v) return fail(t.named() + " " + std::string(name) + " is not a length");
                lengths[at - lengthNames.begin()] = *v;
            } else {
                return fail(t.named() + " " + std::string(name) + " is not read");
            }
        }
        // A group draws nothing itself; it only hands its style to its children. For a non-empty
        // group, children also consumes the end tag.
        if (t.name == "g") return t.empty || children("g", style);
        // The shapes must be written as `<rect .../>`; a separate end tag is refused even when
        // nothing stands between the two.
        if (!t.empty) return fail(t.named() + " has content");
        VectorArt::Shape shape;
        if (t.name == "rect") {
            shape.path = rectPath(lengths[0].value_or(0), lengths[1].value_or(0), lengths[2].value_or(0),
                                  lengths[3].value_or(0), lengths[4], lengths[5]);
        } else if (t.name == "circle") {
            const double cx = lengths[0].value_or(0), cy = lengths[1].value_or(0), r = lengths[2].value_or(0);
            // Kept as its centre and radius, its path made as it is drawn: dot textures hold
            // hundreds of circles.
            if (r > 0) shape.circle = VectorArt::Circle{cx, cy, r};
        } else if (t.name == "ellipse") {
            // A radius not given is the other one.
            const auto rx = lengths[2], ry = lengths[3];
            shape.path = ellipsePath(lengths[0].value_or(0), lengths[1].value_or(0), rx.value_or(ry.value_or(0)),
                                     ry.value_or(rx.value_or(0)));
        } else {
            const auto d = t.find("d");
            if (!d) return fail("<path> has no d");
            auto path = pathData(*d);
            if (!path) return fail(path.error());
            shape.path = std::move(path).value();
        }
        // Coordinates far outside any picture are refused rather than handed to the rasteriser.
        const auto inRange = [](double v) { return std::isfinite(v) && std::fabs(v) <= 1e7; };
        // The whole points array is tested for each segment, including entries that a move, line
        // or close does not use, so this relies on Segment giving those a value within range.
        for (const Segment& s : shape.path) {
            if (!std::all_of(std::begin(s.points), std::end(s.points), inRange)) {
                return fail(t.named() + " lies out of range");
            }
        }
        if (shape.circle &&
            !(inRange(shape.circle->cx - shape.circle->r) && inRange(shape.circle->cx + shape.circle->r) &&
              inRange(shape.circle->cy - shape.circle->r) && inRange(shape.circle->cy + shape.circle->r))) {
            return fail(t.named() + " lies out of range");
        }
        // Reached only after all attributes and path data have been checked, so an invisible shape
        // with bad data is still an error.
        if (!style.fill || (shape.path.empty() && !shape.circle)) return true; // nothing to fill
        shape.red = (*style.fill)[0];
        shape.green = (*style.fill)[1];
        shape.blue = (*style.fill)[2];
        // Opacity is rounded to a step of 1/255: 0.5 is 127.5 steps, becomes 128 and is stored as
        // about 0.502.
        shape.alpha = std::round(style.fillOpacity * 255) / 255;
        shape.evenOdd = style.evenOdd;
        shape.transforms = style.transforms;
        // Shapes are stored in document order, and drawVectorArt keeps that order, so later ones
        // cover earlier ones.
        art_.shapes.push_back(std::move(shape));
        return true;
    }
};

} // namespace

foundation::Result<VectorArt> parseVectorArt(std::string_view svg) {
    return Parser(svg).parse();
}

// Byte by byte, with the exclusive-or before the multiplication, the order that makes this the 1a
// variant. The product wraps modulo 2^64, which unsigned arithmetic defines. Passing an earlier
// result as `hash` continues it over more data, and a size of 0 returns `hash` unchanged.
std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

foundation::Result<VectorArt> loadVectorArt(const std::filesystem::path& file) {
    // The artwork is a few kilobytes; anything far larger is not ours.
    constexpr std::uintmax_t largest = 4 << 20;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // The size is asked for before the file is opened, so an oversized file is refused without
    // reading it. The limit is 4194304 bytes.
    if (ec || size > largest) return foundation::Failure{ec ? "cannot be read" : "is larger than 4 MB"};
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail flag set since the constructor; the iterators
    // read the buffer directly and do not change that flag.
    if (!in && !in.eof()) return foundation::Failure{"cannot be read"};
    auto art = parseVectorArt(text);
    if (art) {
        // Filled in only here, from the bytes actually read; parseVectorArt on its own does not
        // set them.
        art->sourceSize = text.size();
        art->sourceHash = fnv1a64(text.data(), text.size());
    }
    return art;
}

namespace {

// Adds the shape's outline to the current path.
void appendPath(cairo_t* cr, const VectorArt::Shape& shape) {
    // Only adds to the path, without clearing it first: fillDotsTogether calls this many times for
    // one fill, so starting a new path is the caller's job.
    if (shape.circle) {
        // Four curves, each a quarter of the circle, exactly as a circle's path is made.
        const double cx = shape.circle->cx, cy = shape.circle->cy, r = shape.circle->r, k = 0.5522847498;
        cairo_move_to(cr, cx + r, cy);
        cairo_curve_to(cr, cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r);
        cairo_curve_to(cr, cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy);
        cairo_curve_to(cr, cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r);
        cairo_curve_to(cr, cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy);
        cairo_close_path(cr);
        return;
    }
    for (const Segment& s : shape.path) {
        switch (s.kind) {
        case Segment::move: cairo_move_to(cr, s.points[0], s.points[1]); break;
        case Segment::line: cairo_line_to(cr, s.points[0], s.points[1]); break;
        case Segment::curve:
            cairo_curve_to(cr, s.points[0], s.points[1], s.points[2], s.points[3], s.points[4], s.points[5]);
            break;
        case Segment::close: cairo_close_path(cr); break;
        }
    }
}

// cairo_fill consumes the current path, so a shape's outline has to be built again for each fill.
void paint(cairo_t* cr, const VectorArt::Shape& shape) {
    cairo_set_fill_rule(cr, shape.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, shape.red, shape.green, shape.blue, shape.alpha);
    cairo_fill(cr);
}

void fillShape(cairo_t* cr, const VectorArt::Shape& shape) {
    cairo_save(cr);
    // These change the space before the outline is added, since cairo converts each point with the
    // matrix in force when it is added. The save and restore around them keep one shape's
    // transforms from reaching the next.
    for (const cairo_matrix_t& m : shape.transforms) cairo_transform(cr, &m);
    cairo_new_path(cr);
    appendPath(cr, shape);
    paint(cr, shape);
    cairo_restore(cr);
}

// The end of the run of dots that begins at `first`: circles of one radius and paint, in no
// transform of their own.
std::size_t dotRun(const VectorArt& art, std::size_t first) {
    const VectorArt::Shape& a = art.shapes[first];
    std::size_t last = first + 1;
    // Anything other than a plain circle is a run of one. The result is always greater than
    // `first`, which the loop in drawVectorArt needs to move forward.
    if (!a.circle || !a.transforms.empty()) return last;
    while (last < art.shapes.size()) {
        const VectorArt::Shape& b = art.shapes[last];
        // The fill rule is left out on purpose of comparison: a single circle's outline does not
        // cross itself, so both rules fill it alike.
        if (!b.circle || !b.transforms.empty() || b.circle->r != a.circle->r || b.red != a.red || b.green != a.green ||
            b.blue != a.blue || b.alpha != a.alpha) {
            break;
        }
        ++last;
    }
    return last;
}

// Fills the dots [first, last) as one path, when no two of them can touch a pixel in common:
// a fill per dot spends more on setting up each fill than on the dot, and dots apart from one
// another are covered exactly as when each is filled alone. False, drawing nothing, when they
// may touch (or the space is rotated or skewed, where that is not worth finding out).
[[nodiscard]] bool fillDotsTogether(cairo_t* cr, const VectorArt& art, std::size_t first, std::size_t last) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // With no rotation or skew, x and y distances scale independently, which the test of the gaps
    // below depends on.
    if (m.xy != 0 || m.yx != 0) return false;
    // Dots on a lattice: every centre a whole number of steps from the first's.
    const VectorArt::Circle& c0 = *art.shapes[first].circle;
    // The smallest offset from the first centre along either axis that is not practically zero.
    // Centres (0,0), (10,0) and (20,10) give 10.
    double spacing = INFINITY;
    for (std::size_t k = first + 1; k < last; ++k) {
        const VectorArt::Circle& c = *art.shapes[k].circle;
        for (const double d : {std::fabs(c.cx - c0.cx), std::fabs(c.cy - c0.cy)}) {
            if (d > 1e-9) spacing = std::min(spacing, d);
        }
    }
    // Still infinite when no centre differs from the first, so there is no step to measure with.
    if (!std::isfinite(spacing)) return false;
    for (std::size_t k = first; k < last; ++k) {
        const VectorArt::Circle& c = *art.shapes[k].circle;
        const double i = (c.cx - c0.cx) / spacing, j = (c.cy - c0.cy) / spacing;
        // Offsets must be whole steps, because comparing with the first dot alone says nothing
        // about the others. Offsets of 4 and 6 give a step of 4, and 6/4 is 1.5, so the run is
        // refused: those two dots are only 2 apart. On a lattice, two different centres are at
        // least one step apart in x or y.
        if (std::fabs(i - std::round(i)) > 1e-6 || std::fabs(j - std::round(j)) > 1e-6) return false;
    }
    // Neighbours' soft edges (each reaching into the pixel past the dot) stay apart.
    const double sx = std::fabs(m.xx), sy = std::fabs(m.yy);
    // Measured in device pixels: the step must exceed the diameter by more than 4. At scale 1 with
    // a step of 10, radius 2 passes (10 > 8) but radius 3 does not (10 > 10 fails). Written as a
    // negation so that a NaN also counts as too close.
    if (!(sx * spacing > sx * 2 * c0.r + 4 && sy * spacing > sy * 2 * c0.r + 4)) return false;
    cairo_save(cr);
    cairo_new_path(cr);
    for (std::size_t k = first; k < last; ++k) appendPath(cr, art.shapes[k]);
    // One dot's paint serves for all, since dotRun has matched colour and opacity.
    paint(cr, art.shapes[first]);
    cairo_restore(cr);
    return true;
}

} // namespace

namespace {

// The viewBox fills the size, centred where the aspects differ.
void enterViewBox(cairo_t* cr, const VectorArt& art) {
    // The smaller ratio makes the whole viewBox fit. For a viewBox of 200 by 100 in a size of 50
    // by 100 the ratios are 0.25 and 1, so the scale is 0.25 and the picture, 25 high, is moved
    // down by 37.5.
    const double scale = std::min(art.width / art.viewWidth, art.height / art.viewHeight);
    cairo_translate(cr, (art.width - art.viewWidth * scale) / 2, (art.height - art.viewHeight * scale) / 2);
    cairo_scale(cr, scale, scale);
    // Comes last so that it acts first: the viewBox's corner goes to the origin in the artwork's
    // units before scaling and centring.
    cairo_translate(cr, -art.viewX, -art.viewY);
}

} // namespace

// Uses the same view and transforms as drawVectorArt, so for the same context the result is where
// the drawing would land. A curve lies within the hull of its end and control points, so the box
// encloses it but may be larger than what is painted.
std::optional<std::array<double, 4>> vectorArtDeviceBounds(cairo_t* cr, const VectorArt& art) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    cairo_save(cr);
    enterViewBox(cr, art);
    for (const VectorArt::Shape& shape : art.shapes) {
        cairo_save(cr);
        for (const cairo_matrix_t& m : shape.transforms) cairo_transform(cr, &m);
        // Takes its arguments by value because cairo_user_to_device overwrites them with the
        // device coordinates.
        const auto add = [&](double x, double y) {
            cairo_user_to_device(cr, &x, &y);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        };
        if (shape.circle) {
            // Its curves' points lie in the square around it.
            const auto& c = *shape.circle;
            for (const double dx : {-c.r, c.r}) {
                for (const double dy : {-c.r, c.r}) add(c.cx + dx, c.cy + dy);
            }
        }
        for (const Segment& s : shape.path) {
            // The number of points a segment really has; a close has none, and its unused
            // coordinates would otherwise pull the box towards them.
            const std::size_t count = s.kind == Segment::curve ? 3 : s.kind == Segment::close ? 0 : 1;
            for (std::size_t p = 0; p < count; ++p) add(s.points[2 * p], s.points[2 * p + 1]);
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
    // With no points added the minimum is still above the maximum, so artwork without shapes gives
    // no bounds instead of an infinite box.
    if (!(minX <= maxX && minY <= maxY)) return std::nullopt;
    return std::array<double, 4>{minX, minY, maxX, maxY};
}

void drawVectorArt(cairo_t* cr, const VectorArt& art) {
    cairo_save(cr);
    enterViewBox(cr, art);
    for (std::size_t i = 0; i < art.shapes.size();) {
        const std::size_t last = dotRun(art, i);
        // When the run cannot be filled together, only its first dot is drawn and the search
        // starts again at the next one, so a run spoiled by its first dot alone can still be
        // joined from the second on.
        if (last - i > 1 && fillDotsTogether(cr, art, i, last)) {
            i = last;
        } else {
            fillShape(cr, art.shapes[i++]);
        }
    }
    cairo_restore(cr);
}

} // namespace platform::ui::render
