// The layout algorithm: a parent proposes a size to each child, the child chooses its size, and
// the parent places it. One pass runs in three steps:
//
// 1. Build. The view is unfolded once into a tree of layout nodes, each holding its view, the
//    environment it is laid out in and the stack it sits in. Builders run here, once per node (a
//    toggle's style; a geometry reader's content, which needs its size, when it is placed).
// 2. Measure. Every container's rule is one function, `plan`: for a proposal, its size and where
//    each child goes with which proposal. Measuring uses the plan's size, placing its slots, so
//    the two can never disagree. Sizes are remembered beside their node, per proposal, for the
//    pass only: nothing can answer for another node.
// 3. Place. The root's plan is followed down into frames; then what a clip or the widget's edge
//    cuts away is marked.

#include "platform/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include "platform/foundation/Invariant.h"

namespace platform::ui {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// What a shape, colour or reader chooses on an axis it is offered nothing on.
constexpr double unspecifiedShapeLength = 10;
// How far a number may shrink rather than lose a digit (see setNumber).
constexpr double smallestNumberScale = 0.05;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

FrameKind modifierKind(const Modifier& m) {
    return std::visit(
        Overloaded{[](const modifier::Frame&) { return FrameKind::frame; },
                   [](const modifier::FlexFrame&) { return FrameKind::flexFrame; },
                   [](const modifier::Padding&) { return FrameKind::padding; },
                   [](const modifier::Offset&) { return FrameKind::offset; },
                   [](const modifier::Overlay& o) { return o.behind ? FrameKind::background : FrameKind::overlay; },
                   [](const modifier::ClipShape&) { return FrameKind::clipShape; },
                   [](const modifier::Opacity&) { return FrameKind::opacity; },
                   [](const modifier::Hidden&) { return FrameKind::hidden; },
                   [](const modifier::FixedSize&) { return FrameKind::fixedSize; },
                   [](const modifier::LayoutPriority&) { return FrameKind::layoutPriority; },
                   [](const modifier::Environment&) { return FrameKind::environment; },
                   [](const modifier::ContentShape&) { return FrameKind::contentShape; },
                   [](const modifier::AllowsHitTesting&) { return FrameKind::allowsHitTesting; },
                   [](const modifier::Accessibility&) { return FrameKind::accessibility; },
                   [](const modifier::Identity&) { return FrameKind::identity; },
                   [](const modifier::WidgetURL&) { return FrameKind::widgetURL; },
                   [](const modifier::ContainerBackground&) { return FrameKind::containerBackground; },
                   [](const modifier::WidgetFlags&) { return FrameKind::widgetFlags; },
                   [](const modifier::ContentTransition&) { return FrameKind::contentTransition; }},
        m);
}

// A view unfolded for one pass: what it is, where it sits, and the sizes it chose.
struct Node {
    std::shared_ptr<const ViewContent> view;
    const Environment* environment = nullptr;
    // The stack this node is laid out in (through modifiers and controls), if any: a spacer is
    // flexible along it only.
    std::optional<Axis> stackAxis;
    FrameKind kind = FrameKind::empty;
    std::vector<Node*> children;
    // A text's string; a toggle's label.
    std::string text;
    std::vector<std::pair<ProposedSize, Size>> sizes;
};

// The view a control or a modifier wraps (a toggle: what its style draws): built before anything
// else of the node (an overlay's content, a container background), so it is its first child.
Node& wrapped(const Node& n) {
    METRONOME_INVARIANT(!n.children.empty(), "a control or modifier lays out the view it wraps");
    return *n.children.front();
}

// Where a plan puts a child, and in which of its parent's groups.
struct Slot {
    enum class Group { content, overlay, background, containerBackground };
    Node* node;
    ProposedSize proposal;
    // From the parent's origin; for the container background, in the widget's coordinates.
    Point at;
    Group group = Group::content;
};

struct Plan {
    Size size;
    std::vector<Slot> slots;
};

class Engine {
public:
    Engine(const LayoutServices& services, LayoutStatistics& statistics)
        : services_(services), statistics_(statistics) {}

    // The whole widget: a container background fills it, whatever size the content takes.
    std::optional<Rect> widgetBounds;

    Node* root(const View& view, const Environment& environment) {
        environments_.push_back(environment);
        return build(view.shared(), &environments_.back(), std::nullopt);
    }

    Size measure(Node& n, ProposedSize p) {
        for (const auto& [proposal, size] : n.sizes) {
            if (proposal == p) {
                ++statistics_.cacheHits;
                return size;
            }
        }
        ++statistics_.measures;
        const Size size = plan(n, p).size;
        n.sizes.emplace_back(p, size);
        return size;
    }

    FrameNode place(Node& n, ProposedSize p, Point origin);

private:
    const LayoutServices& services_;
    LayoutStatistics& statistics_;
    std::deque<Environment> environments_;
    std::deque<Node> nodes_;

    // ---- 1. Build ----------------------------------------------------------------------------

    Node* build(std::shared_ptr<const ViewContent> view, const Environment* env, std::optional<Axis> stackAxis) {
        ++statistics_.builds;
        Node& n = nodes_.emplace_back();
        n.view = std::move(view);
        n.environment = env;
        n.stackAxis = stackAxis;
        const auto child = [&](const View& v, std::optional<Axis> axis) {
            n.children.push_back(build(v.shared(), env, axis));
        };
        std::visit(Overloaded{
                       [&](const node::Empty&) { n.kind = FrameKind::empty; },
                       [&](const node::Stack& s) {
                           n.kind = s.axis == Axis::vertical ? FrameKind::vStack : FrameKind::hStack;
                           for (const auto& c : s.children) child(c, s.axis);
                       },
                       [&](const node::ZStack& z) {
                           n.kind = FrameKind::zStack;
                           for (const auto& c : z.children) child(c, std::nullopt);
                       },
                       [&](const node::Spacer&) { n.kind = FrameKind::spacer; },
                       [&](const node::Text& t) {
                           n.kind = FrameKind::text;
                           n.text = textOf(t, *env);
                       },
                       [&](const node::TimerText& t) {
                           n.kind = FrameKind::timerText;
                           n.text = timerTextString(t, env->now);
                       },
                       [&](const node::Image&) { n.kind = FrameKind::image; },
                       [&](const node::ColorFill&) { n.kind = FrameKind::color; },
                       [&](const node::ShapeView&) { n.kind = FrameKind::shape; },
                       [&](const node::Gauge& g) {
                           n.kind = FrameKind::gauge;
                           for (const View* label : {&g.currentValueLabel, &g.minimumLabel, &g.maximumLabel}) {
                               child(*label, std::nullopt);
                           }
                       },
                       [&](const node::ViewThatFits& f) {
                           n.kind = FrameKind::viewThatFits;
                           for (const auto& c : f.children) child(c, std::nullopt);
                       },
                       [&](const node::GeometryReader&) { n.kind = FrameKind::geometryReader; },
                       [&](const node::Link& l) {
                           n.kind = FrameKind::link;
                           child(l.label, stackAxis);
                       },
                       [&](const node::Button& b) {
                           n.kind = FrameKind::button;
                           child(b.label, stackAxis);
                       },
                       [&](const node::Toggle& t) {
                           n.kind = FrameKind::toggle;
                           // The label is not drawn (the style draws the toggle); it is what the toggle says.
                           if (const auto* label = shownText(t.label)) {
                               n.text = textOf(*label, *env);
                           }
                           if (services_.flipsToggle && services_.flipsToggle(t.intent)) {
                               // Shown flipped: the node stands for the toggle in its other state, so
                               // drawing, taps and what a screen reader says all agree.
                               auto flipped = std::make_shared<const ViewContent>(
                                   node::Toggle{!t.isOn, t.intent, t.label, t.style});
                               const auto& shown = std::get<node::Toggle>(*flipped);
                               n.view = std::move(flipped); // `t` may be gone from here on
                               child(shown.style(shown.isOn), stackAxis);
                               return;
                           }
                           child(t.style(t.isOn), stackAxis);
                       },
                       [&](const Modified& m) {
                           n.kind = modifierKind(m.modifier);
                           if (const auto* change = std::get_if<modifier::Environment>(&m.modifier)) {
                               Environment changed = *env;
                               change->apply(changed);
                               environments_.push_back(std::move(changed));
                               n.children.push_back(build(m.child.shared(), &environments_.back(), stackAxis));
                               return;
                           }
                           child(m.child, stackAxis);
                           if (const auto* o = std::get_if<modifier::Overlay>(&m.modifier)) {
                               child(o->content, std::nullopt);
                           } else if (const auto* b = std::get_if<modifier::ContainerBackground>(&m.modifier)) {
                               child(b->content, std::nullopt);
                           }
                       },
                   },
                   *n.view);
        return &n;
    }

    std::string textOf(const node::Text& text, const Environment& env) const {
        return std::visit(Overloaded{[&](const foundation::LocalizedStringResource& key) {
                                         return services_.localized ? services_.localized(key, env) : key.key;
                                     },
                                     [](const std::string& verbatim) { return verbatim; }},
                          text.content);
    }

    // ---- Text --------------------------------------------------------------------------------

    struct TextSetting {
        TextLayoutRequest request;
        TextLayoutResult result;
    };

    TextSetting setText(const std::string& text, ProposedSize p, const Environment& env, std::optional<int> lineLimit,
                        std::optional<double> smallestScale = std::nullopt) const {
        ++statistics_.textSettings;
        TextSetting setting;
        TextLayoutRequest& request = setting.request;
        request.text = text;
        request.font = resolve(env.font, env.dynamicTypeSize);
        request.tracking = env.tracking;
        request.lineSpacing = env.lineSpacing;
        request.lineLimit = lineLimit;
        request.minimumScaleFactor = smallestScale.value_or(env.minimumScaleFactor);
        if (p.width && std::isfinite(*p.width)) request.maxWidth = std::max(0.0, *p.width);
        setting.result = services_.text.layout(request);
        // Offered less height than its lines need, a text shows the lines that fit (at least
        // one), the last one cut, as the platform does.
        if (p.height && std::isfinite(*p.height) && setting.result.lines > 1 &&
            setting.result.size.height > *p.height + 0.01) {
            const double step = request.font.leading + request.lineSpacing;
            const double fitting = step > 0 ? std::floor((*p.height + request.lineSpacing + 0.01) / step) : 1;
            const int lines = static_cast<int>(std::clamp(fitting, 1.0, static_cast<double>(setting.result.lines - 1)));
            request.lineLimit = std::min(lineLimit.value_or(lines), lines);
            setting.result = services_.text.layout(request);
        }
        return setting;
    }

    // A number never loses a digit: one missing a digit, broken over two lines or ending in an
    // ellipsis reads as another number. It is one line; it shrinks down to its minimum scale like
    // any text, and where it would still be cut, on until it fits: smaller is still true. A timer
    // is one.
    TextSetting setNumber(const std::string& text, ProposedSize p, const Environment& env) const {
        TextSetting offered = setText(text, p, env, 1);
        if (!offered.result.truncated) return offered;
        TextSetting fitting = setText(text, p, env, 1, smallestNumberScale);
        if (!fitting.result.truncated) return fitting;
        // Too narrow for it at any scale: it is as small as a number gets, wider than offered.
        // Tracking does not shrink with the glyphs, so the width allows for it in full.
        const TextSetting natural = setText(text, {std::nullopt, p.height}, env, 1);
        const double characters = static_cast<double>(text.size());
        const double smallest =
            natural.result.size.width * smallestNumberScale + std::abs(env.tracking) * characters + 1;
        return setText(text, {smallest, p.height}, env, 1, smallestNumberScale);
    }

    TextSetting setting(const Node& n, ProposedSize p) const {
        const Environment& e = *n.environment;
        const auto* text = std::get_if<node::Text>(n.view.get());
        if (n.kind == FrameKind::timerText || (text && text->number)) return setNumber(n.text, p, e);
        return setText(n.text, p, e, e.lineLimit);
    }

    // ---- 2. Measure: one plan per kind of view -----------------------------------------------

    Plan plan(Node& n, ProposedSize p) {
        const Environment& e = *n.environment;
        return std::visit(Overloaded{
                              [&](const node::Stack& s) { return planStack(n, s, p); },
                              [&](const node::ZStack& z) { return planZStack(n, z.alignment, p); },
                              [&](const node::Spacer& s) {
                                  const auto length = [&](std::optional<double> v) {
                                      return std::max(s.minLength, v.value_or(s.minLength));
                                  };
                                  if (!n.stackAxis) return Plan{{length(p.width), length(p.height)}, {}};
                                  return Plan{sizeAlong(*n.stackAxis, length(p.along(*n.stackAxis)), 0), {}};
                              },
                              [&](const node::Text&) {
                                  return Plan{setting(n, p).result.size, {}};
                              },
                              [&](const node::TimerText&) {
                                  return Plan{setting(n, p).result.size, {}};
                              },
                              [&](const node::Image& i) {
                                  return Plan{imageSize(i, p, e), {}};
                              },
                              [&](const node::Gauge&) { return planGauge(n, p); },
                              [&](const node::ViewThatFits&) { return planViewThatFits(n, p); },
                              [&](const node::Link&) { return passThrough(n, p); },
                              [&](const node::Button&) { return passThrough(n, p); },
                              [&](const node::Toggle&) { return passThrough(n, p); },
                              [&](const Modified& m) { return planModified(n, m, p); },
                              // Colours, shapes and readers take what they are offered; an empty view nothing.
                              [&](const node::Empty&) { return Plan{}; },
                              [&](const auto&) {
                                  return Plan{fillProposal(p), {}};
                              },
                          },
                          *n.view);
    }

    // The child takes the proposal and gives its size.
    Plan passThrough(Node& n, ProposedSize p) {
        Node& child = wrapped(n);
        return Plan{measure(child, p), {{&child, p, {}}}};
    }

    // 1. Propose: subtract the spacing, then offer space group by group (highest layout priority
    //    first, lower groups keeping their minimum), and within a group least flexible first,
    //    each child an equal share of what is left. 2. Choose: the children's sizes along the
    //    axis add up (with spacing); across it the widest child decides. 3. Place: in source
    //    order, each child aligned across the axis within the stack.
    Plan planStack(Node& n, const node::Stack& stack, ProposedSize p) {
        const Axis axis = stack.axis;
        const auto cross = p.along(other(axis));
        const std::size_t count = n.children.size();
        std::vector<ProposedSize> proposals(count);
        std::vector<Size> sizes(count);
        const double spacing = count > 1 ? stack.spacing * static_cast<double>(count - 1) : 0;

        if (const auto main = p.along(axis); !main) {
            for (std::size_t i = 0; i < count; ++i) {
                proposals[i] = proposalAlong(axis, std::nullopt, cross);
                sizes[i] = measure(*n.children[i], proposals[i]);
            }
        } else {
            struct Child {
                std::size_t index;
                double priority;
                double minimum;
                double flexibility;
            };
            std::vector<Child> children;
            for (std::size_t i = 0; i < count; ++i) {
                Node& child = *n.children[i];
                const double minimum = along(measure(child, proposalAlong(axis, 0.0, cross)), axis);
                const double maximum = along(measure(child, proposalAlong(axis, infinity, cross)), axis);
                children.push_back({i, priorityOf(child), minimum, maximum - minimum});
            }
            std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
                if (a.priority != b.priority) return a.priority > b.priority;
                return a.flexibility < b.flexibility;
            });
            double remaining = std::max(0.0, *main - spacing);
            std::size_t groupStart = 0;
            while (groupStart < children.size()) {
                std::size_t groupEnd = groupStart;
                while (groupEnd < children.size() && children[groupEnd].priority == children[groupStart].priority) {
                    ++groupEnd;
                }
                double reservedBelow = 0;
                for (std::size_t k = groupEnd; k < children.size(); ++k) reservedBelow += children[k].minimum;
                double available = remaining - reservedBelow;
                for (std::size_t k = groupStart; k < groupEnd; ++k) {
                    const double share = std::max(0.0, available / static_cast<double>(groupEnd - k));
                    const std::size_t i = children[k].index;
                    proposals[i] = proposalAlong(axis, share, cross);
                    sizes[i] = measure(*n.children[i], proposals[i]);
                    available -= along(sizes[i], axis);
                    remaining -= along(sizes[i], axis);
                }
                groupStart = groupEnd;
            }
        }
        double total = spacing;
        double widest = 0;
        for (const auto& s : sizes) {
            total += along(s, axis);
            widest = std::max(widest, along(s, other(axis)));
        }
        Plan plan{sizeAlong(axis, total, widest), {}};
        double cursor = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Point inCross = aligned(sizes[i], plan.size, stack.alignment);
            const Point at = axis == Axis::vertical ? Point{inCross.x, cursor} : Point{cursor, inCross.y};
            plan.slots.push_back({n.children[i], proposals[i], at});
            cursor += along(sizes[i], axis) + stack.spacing;
        }
        return plan;
    }

    static double priorityOf(const Node& n) {
        // A spacer is sized last, after every other child has taken what it needs.
        if (n.kind == FrameKind::spacer) return -infinity;
        const Node* node = &n;
        while (const auto* modified = std::get_if<Modified>(node->view.get())) {
            if (const auto* p = std::get_if<modifier::LayoutPriority>(&modified->modifier)) return p->value;
            node = &wrapped(*node);
        }
        return 0;
    }

    // Every child gets the whole proposal; the stack is as large as its largest child, and each
    // child is aligned inside it.
    Plan planZStack(Node& n, Alignment alignment, ProposedSize p) {
        Plan plan;
        std::vector<Size> sizes;
        for (Node* child : n.children) {
            sizes.push_back(measure(*child, p));
            plan.size = {std::max(plan.size.width, sizes.back().width),
                         std::max(plan.size.height, sizes.back().height)};
        }
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            plan.slots.push_back({n.children[i], p, aligned(sizes[i], plan.size, alignment)});
        }
        return plan;
    }

    // The ring takes the proposal; the current value sits in the middle, the bounds at the
    // ring's two lower ends, each at its ideal size.
    Plan planGauge(Node& n, ProposedSize p) {
        static constexpr Alignment places[] = {Alignment::center(), Alignment::bottomLeading(),
                                               Alignment::bottomTrailing()};
        Plan plan{fillProposal(p), {}};
        for (std::size_t i = 0; i < n.children.size() && i < 3; ++i) {
            const Size c = measure(*n.children[i], ProposedSize::unspecified());
            plan.slots.push_back({n.children[i], ProposedSize::unspecified(), aligned(c, plan.size, places[i])});
        }
        return plan;
    }

    // The first child whose ideal width fits the proposed width; the last when none does.
    Plan planViewThatFits(Node& n, ProposedSize p) {
        if (n.children.empty()) return {};
        Node* chosen = n.children.back();
        for (Node* child : n.children) {
            const double ideal = measure(*child, {std::nullopt, p.height}).width;
            if (!p.width || ideal <= *p.width + 1e-9) {
                chosen = child;
                break;
            }
        }
        return Plan{measure(*chosen, p), {{chosen, p, {}}}};
    }

    static double flexLength(std::optional<double> proposed, double child, std::optional<double> minimum,
                             std::optional<double> ideal, std::optional<double> maximum) {
        if (!minimum && !maximum) return proposed ? child : ideal.value_or(child);
        const double lo = minimum.value_or(-infinity);
        const double hi = maximum.value_or(infinity);
        if (!proposed) return std::clamp(ideal.value_or(child), std::min(lo, hi), hi);
        if (minimum && maximum) return std::clamp(*proposed, std::min(lo, hi), hi);
        if (minimum) return std::max(std::min(*proposed, child), lo);
        return std::min(std::max(*proposed, child), hi);
    }

    static ProposedSize inset(ProposedSize p, const EdgeInsets& e) {
        const auto shrink = [](std::optional<double> v, double by) -> std::optional<double> {
            if (!v) return v;
            return std::max(0.0, *v - by);
        };
        return {shrink(p.width, e.leading + e.trailing), shrink(p.height, e.top + e.bottom)};
    }

    Plan planModified(Node& n, const Modified& m, ProposedSize p) {
        Node& child = wrapped(n);
        // The child in a proposal, aligned inside the size the modifier chooses.
        const auto framed = [&](ProposedSize proposal, const std::function<Size(Size)>& choose, Alignment alignment) {
            const Size c = measure(child, proposal);
            Plan plan{choose(c), {}};
            plan.slots.push_back({&child, proposal, aligned(c, plan.size, alignment)});
            return plan;
        };
        return std::visit(
            Overloaded{
                // A given dimension is exact whatever the child wants; a missing one passes the
                // proposal through.
                [&](const modifier::Frame& f) {
                    return framed(
                        {f.width ? f.width : p.width, f.height ? f.height : p.height},
                        [&](Size c) {
                            return Size{f.width.value_or(c.width), f.height.value_or(c.height)};
                        },
                        f.alignment);
                },
                // The proposal clamped to the bounds; an unlimited length offered nothing definite
                // has nothing to fill and keeps the child's.
                [&](const modifier::FlexFrame& f) {
                    const auto childAxis = [](std::optional<double> proposed, std::optional<double> minimum,
                                              std::optional<double> ideal,
                                              std::optional<double> maximum) -> std::optional<double> {
                        if (!proposed) return ideal;
                        return std::clamp(*proposed, minimum.value_or(-infinity),
                                          std::max(minimum.value_or(-infinity), maximum.value_or(infinity)));
                    };
                    return framed(
                        {childAxis(p.width, f.minWidth, f.idealWidth, f.maxWidth),
                         childAxis(p.height, f.minHeight, f.idealHeight, f.maxHeight)},
                        [&](Size c) {
                            return Size{
                                finiteOr(flexLength(p.width, c.width, f.minWidth, f.idealWidth, f.maxWidth), c.width),
                                finiteOr(flexLength(p.height, c.height, f.minHeight, f.idealHeight, f.maxHeight),
                                         c.height)};
                        },
                        f.alignment);
                },
                // Shrinks the proposal by the insets and adds them back to the child's size.
                [&](const modifier::Padding& pad) {
                    const EdgeInsets& e = pad.insets;
                    const ProposedSize proposal = inset(p, e);
                    const Size c = measure(child, proposal);
                    return Plan{{c.width + e.leading + e.trailing, c.height + e.top + e.bottom},
                                {{&child, proposal, {e.leading, e.top}}}};
                },
                // Drawing moves; the layout of everything else does not.
                [&](const modifier::Offset& o) {
                    return Plan{measure(child, p), {{&child, p, {o.x, o.y}}}};
                },
                // The base decides the size; the secondary content is laid out in it, aligned.
                [&](const modifier::Overlay& o) {
                    Plan plan{measure(child, p), {{&child, p, {}}}};
                    const ProposedSize exactly = ProposedSize::exactly(plan.size);
                    for (std::size_t i = 1; i < n.children.size(); ++i) {
                        Node& content = *n.children[i];
                        plan.slots.push_back({&content, exactly,
                                              aligned(measure(content, exactly), plan.size, o.alignment),
                                              o.behind ? Slot::Group::background : Slot::Group::overlay});
                    }
                    return plan;
                },
                // Unspecified on the fixed axes: the child takes its ideal size there.
                [&](const modifier::FixedSize& f) {
                    const ProposedSize proposal{f.horizontal ? std::nullopt : p.width,
                                                f.vertical ? std::nullopt : p.height};
                    return Plan{measure(child, proposal), {{&child, proposal, {}}}};
                },
                // The content decides the size; the background fills the widget's bounds.
                [&](const modifier::ContainerBackground&) {
                    Plan plan{measure(child, p), {{&child, p, {}}}};
                    for (std::size_t i = 1; i < n.children.size(); ++i) {
                        const Rect bounds = widgetBounds.value_or(Rect{{}, plan.size});
                        plan.slots.push_back({n.children[i], ProposedSize::exactly(bounds.size), bounds.origin,
                                              Slot::Group::containerBackground});
                    }
                    return plan;
                },
                [&](const auto&) { return passThrough(n, p); },
            },
            m.modifier);
    }

    // ---- Leaves ------------------------------------------------------------------------------

    // Infinity stays infinity: that is how a stack learns that a shape is fully flexible.
    static Size fillProposal(ProposedSize p) {
        return {p.width.value_or(unspecifiedShapeLength), p.height.value_or(unspecifiedShapeLength)};
    }

    Size imageSize(const node::Image& image, ProposedSize p, const Environment& env) const {
        const auto offered = [](std::optional<double> v) { return v && std::isfinite(*v); };
        // A resizable image that keeps no ratio takes what it is offered: its own size (which may
        // mean reading its art) only counts on an axis it is offered nothing on.
        if (image.resizable && !image.aspectFit && offered(p.width) && offered(p.height)) return {*p.width, *p.height};
        const Size intrinsic = services_.imageSize ? services_.imageSize(image, env) : Size{};
        if (!image.resizable) return intrinsic;
        if (!image.aspectFit) {
            return {finiteOr(p.width.value_or(intrinsic.width), intrinsic.width),
                    finiteOr(p.height.value_or(intrinsic.height), intrinsic.height)};
        }
        if (intrinsic.width <= 0 || intrinsic.height <= 0) return {};
        std::optional<double> scale;
        if (p.width && std::isfinite(*p.width)) scale = *p.width / intrinsic.width;
        if (p.height && std::isfinite(*p.height)) {
            const double s = *p.height / intrinsic.height;
            scale = scale ? std::min(*scale, s) : s;
        }
        const double s = scale.value_or(1);
        return {intrinsic.width * s, intrinsic.height * s};
    }
};

// ---- 3. Place ------------------------------------------------------------------------------------

FrameNode Engine::place(Node& n, ProposedSize p, Point origin) {
    ++statistics_.placements;
    FrameNode out;
    out.kind = n.kind;
    out.view = n.view;
    out.environment = *n.environment;
    out.text = n.text;
    Plan plan;
    if (out.isText()) {
        // The text as it was set: drawing sets exactly this request again.
        TextSetting set = setting(n, p);
        out.text = n.text.substr(0, set.result.length);
        set.request.text = out.text;
        plan.size = set.result.size;
        out.textRequest = std::move(set.request);
        out.textLayout = std::move(set.result);
    } else {
        plan = this->plan(n, p);
    }
    out.frame = {origin, plan.size};
    // Drawing, hit testing and the frame tree take a frame's numbers as they are.
    METRONOME_INVARIANT(isFinite(out.frame), "layout places every view in a finite frame");

    // The groups of an overlay, a background and a container background gather their content.
    const auto group = [&](FrameKind kind, Rect frame) {
        METRONOME_INVARIANT(isFinite(frame), "layout places every view in a finite frame");
        FrameNode g;
        g.kind = kind;
        g.frame = frame;
        g.environment = out.environment;
        return g;
    };
    std::optional<FrameNode> secondary;
    if (n.kind == FrameKind::overlay) secondary = group(FrameKind::overlayContent, out.frame);
    if (n.kind == FrameKind::background) secondary = group(FrameKind::backgroundContent, out.frame);
    if (n.kind == FrameKind::containerBackground) {
        secondary = group(FrameKind::containerBackgroundContent, widgetBounds.value_or(out.frame));
    }

    for (const Slot& slot : plan.slots) {
        const Point at = slot.group == Slot::Group::containerBackground
                             ? slot.at
                             : Point{origin.x + slot.at.x, origin.y + slot.at.y};
        FrameNode child = place(*slot.node, slot.proposal, at);
        if (slot.group == Slot::Group::content) {
            out.children.push_back(std::move(child));
        } else {
            secondary->children.push_back(std::move(child));
        }
    }
    if (n.kind == FrameKind::geometryReader) {
        // Its content is built for the size it was given, once.
        const auto& reader = std::get<node::GeometryReader>(*n.view);
        Node* content = build(reader.content(plan.size).shared(), n.environment, std::nullopt);
        out.children.push_back(place(*content, ProposedSize::exactly(plan.size), origin));
    }
    // Drawing order: a background first, an overlay last.
    if (secondary) {
        const bool behind = n.kind != FrameKind::overlay;
        out.children.insert(behind ? out.children.begin() : out.children.end(), std::move(*secondary));
    }
    return out;
}

// Marks what a clip shape or the widget's edge cuts away; hidden views draw nothing.
void markClipped(FrameNode& node, const Rect& visible) {
    if (node.kind == FrameKind::hidden) return;
    const Rect inside = node.kind == FrameKind::clipShape ? intersection(visible, node.frame) : visible;
    constexpr double tolerance = 0.01;
    node.clipped = node.draws() && !inside.contains(node.frame, tolerance);
    for (auto& child : node.children) markClipped(child, inside);
}

} // namespace

bool FrameNode::draws() const {
    if (frame.size.width <= 0 || frame.size.height <= 0) return false;
    if (const auto* color = content<node::ColorFill>()) return !color->color.isClear();
    if (const auto* shape = content<node::ShapeView>()) return !shape->color.isClear();
    return isText() || kind == FrameKind::image || kind == FrameKind::gauge;
}

FrameNode layout(const View& view, ProposedSize proposal, const Environment& environment,
                 const LayoutServices& services, Point origin, LayoutStatistics* statistics) {
    LayoutStatistics local;
    Engine engine(services, statistics ? *statistics : local);
    if (proposal.width && proposal.height) engine.widgetBounds = Rect{origin, {*proposal.width, *proposal.height}};
    Node* root = engine.root(view, environment);
    FrameNode tree = engine.place(*root, proposal, origin);
    constexpr double unbounded = 1e9;
    markClipped(tree, engine.widgetBounds.value_or(Rect{{-unbounded, -unbounded}, {2 * unbounded, 2 * unbounded}}));
    return tree;
}

Size sizeThatFits(const View& view, ProposedSize proposal, const Environment& environment,
                  const LayoutServices& services) {
    LayoutStatistics statistics;
    Engine engine(services, statistics);
    return engine.measure(*engine.root(view, environment), proposal);
}

std::string timerTextString(const node::TimerText& timer, foundation::Date now) {
    const foundation::Date at = timer.pauseTime.value_or(now);
    const double span = std::max(0.0, timer.end.timeIntervalSince(timer.start));
    double elapsed = at.timeIntervalSince(timer.start);
    if (!(elapsed > 0)) elapsed = 0;
    elapsed = std::min(elapsed, span);
    // Far beyond any real timer: keep the conversion defined.
    const auto seconds = static_cast<long long>(std::min(std::floor(elapsed), 9.0e15));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

} // namespace platform::ui
