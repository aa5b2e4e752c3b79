// The layout algorithm: a parent proposes a size to each child, the child chooses its size, and
// the parent places it. Every container's rule is written once, as a "plan" (the proposals and
// sizes of its children and its own size); measuring uses the plan's size, placing its parts.

#include "platform/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>

namespace platform::ui {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// What a shape, colour or reader chooses on an axis it is offered nothing on.
constexpr double unspecifiedShapeLength = 10;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

class Engine {
public:
    explicit Engine(const LayoutServices& services) : services_(services) {}

    // The whole widget: a container background fills it, whatever size the content takes.
    std::optional<Rect> widgetBounds;

    // An environment with an identity, so that sizes can be remembered per environment.
    struct Env {
        const Environment* value;
        std::size_t id;
    };

    Env root(const Environment& environment) { return adopt(environment); }

    Size measure(const View& view, ProposedSize p, Env env, std::optional<Axis> stackAxis) {
        const auto key =
            std::make_tuple(view.identity(), env.id, p.width.value_or(-1), p.width.has_value(), p.height.value_or(-1),
                            p.height.has_value(), stackAxis ? static_cast<int>(*stackAxis) : -1);
        if (const auto it = sizes_.find(key); it != sizes_.end()) return it->second;
        const Size size = computeSize(view, p, env, stackAxis);
        sizes_.emplace(key, size);
        return size;
    }

    FrameNode place(const View& view, ProposedSize p, Point origin, Env env, std::optional<Axis> stackAxis);

private:
    const LayoutServices& services_;
    std::deque<Environment> environments_;
    std::map<std::tuple<const void*, std::size_t, double, bool, double, bool, int>, Size> sizes_;

    Env adopt(Environment environment) {
        environments_.push_back(std::move(environment));
        return {&environments_.back(), environments_.size()};
    }

    Size computeSize(const View& view, ProposedSize p, Env env, std::optional<Axis> stackAxis);

    // ---- Text --------------------------------------------------------------------------------

    std::string textOf(const node::Text& text, const Environment& env) const {
        return std::visit(Overloaded{[&](const foundation::LocalizedStringResource& key) {
                                         return services_.localized ? services_.localized(key, env) : key.key;
                                     },
                                     [](const std::string& verbatim) { return verbatim; }},
                          text.content);
    }

    TextLayoutResult setText(const std::string& text, ProposedSize p, const Environment& env) const {
        TextLayoutRequest request;
        request.text = text;
        request.font = resolve(env.font, env.dynamicTypeSize);
        request.tracking = env.tracking;
        request.lineSpacing = env.lineSpacing;
        request.lineLimit = env.lineLimit;
        request.minimumScaleFactor = env.minimumScaleFactor;
        if (p.width && std::isfinite(*p.width)) request.maxWidth = std::max(0.0, *p.width);
        return services_.text.layout(request);
    }

    // A timer is one line that never loses its tail: it shrinks down to its minimum scale like any
    // text, and past that it is wider than offered (its container may clip it).
    TextLayoutResult setTimerText(const std::string& text, ProposedSize p, const Environment& env) const {
        Environment oneLine = env;
        oneLine.lineLimit = 1;
        const TextLayoutResult offered = setText(text, p, oneLine);
        if (!offered.truncated) return offered;
        const double smallest = std::clamp(env.minimumScaleFactor, 0.01, 1.0);
        const TextLayoutResult natural = setText(text, {std::nullopt, p.height}, oneLine);
        return setText(text, {natural.size.width * smallest + 0.5, p.height}, oneLine);
    }

    // ---- Stacks ------------------------------------------------------------------------------

    struct StackPlan {
        std::vector<ProposedSize> proposals;
        std::vector<Size> sizes;
        Size size;
    };

    // 1. Propose: subtract the spacing, then offer space group by group (highest layout priority
    //    first, lower groups keeping their minimum), and within a group least flexible first,
    //    each child an equal share of what is left. 2. Choose: the children's sizes along the
    //    axis add up (with spacing); across it the widest child decides.
    StackPlan planStack(const node::Stack& stack, ProposedSize p, Env env) {
        const Axis axis = stack.axis;
        const auto cross = p.along(other(axis));
        const std::size_t n = stack.children.size();
        StackPlan plan;
        plan.proposals.resize(n);
        plan.sizes.resize(n);
        const double spacing = n > 1 ? stack.spacing * static_cast<double>(n - 1) : 0;
        const auto main = p.along(axis);

        if (!main) {
            for (std::size_t i = 0; i < n; ++i) {
                plan.proposals[i] = proposalAlong(axis, std::nullopt, cross);
                plan.sizes[i] = measure(stack.children[i], plan.proposals[i], env, axis);
            }
        } else {
            struct Child {
                std::size_t index;
                double priority;
                double minimum;
                double flexibility;
            };
            std::vector<Child> children;
            for (std::size_t i = 0; i < n; ++i) {
                const View& child = stack.children[i];
                const double minimum = along(measure(child, proposalAlong(axis, 0.0, cross), env, axis), axis);
                const double maximum = along(measure(child, proposalAlong(axis, infinity, cross), env, axis), axis);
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
                    plan.proposals[i] = proposalAlong(axis, share, cross);
                    plan.sizes[i] = measure(stack.children[i], plan.proposals[i], env, axis);
                    available -= along(plan.sizes[i], axis);
                    remaining -= along(plan.sizes[i], axis);
                }
                groupStart = groupEnd;
            }
        }
        double total = spacing;
        double widest = 0;
        for (const auto& s : plan.sizes) {
            total += along(s, axis);
            widest = std::max(widest, along(s, other(axis)));
        }
        plan.size = sizeAlong(axis, total, widest);
        return plan;
    }

    double priorityOf(const View& view) const {
        // A spacer is sized last, after every other child has taken what it needs.
        if (std::holds_alternative<node::Spacer>(view.content())) return -infinity;
        const auto* modified = std::get_if<Modified>(&view.content());
        while (modified != nullptr) {
            if (const auto* p = std::get_if<modifier::LayoutPriority>(&modified->modifier)) return p->value;
            modified = std::get_if<Modified>(&modified->child[0].content());
        }
        return 0;
    }

    // ---- Frames ------------------------------------------------------------------------------

    struct FramePlan {
        ProposedSize childProposal;
        Size childSize;
        Size size;
    };

    FramePlan planFrame(const modifier::Frame& f, const View& child, ProposedSize p, Env env,
                        std::optional<Axis> stackAxis) {
        FramePlan plan;
        plan.childProposal = {f.width ? f.width : p.width, f.height ? f.height : p.height};
        plan.childSize = measure(child, plan.childProposal, env, stackAxis);
        plan.size = {f.width.value_or(plan.childSize.width), f.height.value_or(plan.childSize.height)};
        return plan;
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

    FramePlan planFlexFrame(const modifier::FlexFrame& f, const View& child, ProposedSize p, Env env,
                            std::optional<Axis> stackAxis) {
        const auto childAxis = [](std::optional<double> proposed, std::optional<double> minimum,
                                  std::optional<double> ideal, std::optional<double> maximum) -> std::optional<double> {
            if (!proposed) return ideal;
            return std::clamp(*proposed, minimum.value_or(-infinity),
                              std::max(minimum.value_or(-infinity), maximum.value_or(infinity)));
        };
        FramePlan plan;
        plan.childProposal = {childAxis(p.width, f.minWidth, f.idealWidth, f.maxWidth),
                              childAxis(p.height, f.minHeight, f.idealHeight, f.maxHeight)};
        plan.childSize = measure(child, plan.childProposal, env, stackAxis);
        plan.size = {flexLength(p.width, plan.childSize.width, f.minWidth, f.idealWidth, f.maxWidth),
                     flexLength(p.height, plan.childSize.height, f.minHeight, f.idealHeight, f.maxHeight)};
        // An unlimited length offered nothing definite has nothing to fill: keep the child's.
        plan.size.width = finiteOr(plan.size.width, plan.childSize.width);
        plan.size.height = finiteOr(plan.size.height, plan.childSize.height);
        return plan;
    }

    static ProposedSize inset(ProposedSize p, const EdgeInsets& e) {
        const auto shrink = [](std::optional<double> v, double by) -> std::optional<double> {
            if (!v) return v;
            return std::max(0.0, *v - by);
        };
        return {shrink(p.width, e.leading + e.trailing), shrink(p.height, e.top + e.bottom)};
    }

    // ---- Leaves ------------------------------------------------------------------------------

    // Infinity stays infinity: that is how a stack learns that a shape is fully flexible.
    static Size fillProposal(ProposedSize p) {
        return {p.width.value_or(unspecifiedShapeLength), p.height.value_or(unspecifiedShapeLength)};
    }

    Size imageSize(const node::Image& image, ProposedSize p, const Environment& env) const {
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

    // ViewThatFits: the first child whose ideal width fits; the last when none does.
    std::size_t chooseFitting(const node::ViewThatFits& fits, ProposedSize p, Env env) {
        for (std::size_t i = 0; i < fits.children.size(); ++i) {
            const double ideal = measure(fits.children[i], {std::nullopt, p.height}, env, std::nullopt).width;
            if (!p.width || ideal <= *p.width + 1e-9) return i;
        }
        return fits.children.empty() ? 0 : fits.children.size() - 1;
    }

    static const char* modifierName(const Modifier& m) {
        return std::visit(
            Overloaded{
                [](const modifier::Frame&) { return "Frame"; }, [](const modifier::FlexFrame&) { return "FlexFrame"; },
                [](const modifier::Padding&) { return "Padding"; }, [](const modifier::Offset&) { return "Offset"; },
                [](const modifier::Overlay& o) { return o.behind ? "Background" : "Overlay"; },
                [](const modifier::ClipShape&) { return "ClipShape"; },
                [](const modifier::Opacity&) { return "Opacity"; }, [](const modifier::Hidden&) { return "Hidden"; },
                [](const modifier::FixedSize&) { return "FixedSize"; },
                [](const modifier::LayoutPriority&) { return "LayoutPriority"; },
                [](const modifier::Environment&) { return "Environment"; },
                [](const modifier::ContentShape&) { return "ContentShape"; },
                [](const modifier::AllowsHitTesting&) { return "AllowsHitTesting"; },
                [](const modifier::Accessibility&) { return "Accessibility"; },
                [](const modifier::Identity&) { return "Identity"; },
                [](const modifier::WidgetURL&) { return "WidgetURL"; },
                [](const modifier::ContainerBackground&) { return "ContainerBackground"; },
                [](const modifier::WidgetFlags&) { return "WidgetFlags"; },
                [](const modifier::ContentTransition&) { return "ContentTransition"; }},
            m);
    }

    friend FrameNode placeModified(Engine&, const Modified&, const View&, ProposedSize, Point, Env,
                                   std::optional<Axis>);
};

Size Engine::computeSize(const View& view, ProposedSize p, Env env, std::optional<Axis> stackAxis) {
    const Environment& e = *env.value;
    return std::visit(
        Overloaded{
            [](const node::Empty&) { return Size{}; },
            [&](const node::Stack& s) { return planStack(s, p, env).size; },
            [&](const node::ZStack& z) {
                Size size;
                for (const auto& child : z.children) {
                    const Size c = measure(child, p, env, std::nullopt);
                    size = {std::max(size.width, c.width), std::max(size.height, c.height)};
                }
                return size;
            },
            [&](const node::Spacer& s) {
                const auto length = [&](std::optional<double> v) {
                    return std::max(s.minLength, v.value_or(s.minLength));
                };
                if (!stackAxis) return Size{length(p.width), length(p.height)};
                return sizeAlong(*stackAxis, length(p.along(*stackAxis)), 0);
            },
            [&](const node::Text& t) { return setText(textOf(t, e), p, e).size; },
            [&](const node::TimerText& t) { return setTimerText(timerTextString(t, e.now), p, e).size; },
            [&](const node::Image& i) { return imageSize(i, p, e); },
            [&](const node::ColorFill&) { return fillProposal(p); },
            [&](const node::ShapeView&) { return fillProposal(p); },
            [&](const node::Gauge&) { return fillProposal(p); },
            [&](const node::ViewThatFits& f) {
                if (f.children.empty()) return Size{};
                return measure(f.children[chooseFitting(f, p, env)], p, env, std::nullopt);
            },
            [&](const node::GeometryReader&) { return fillProposal(p); },
            [&](const node::Link& l) { return measure(l.label[0], p, env, stackAxis); },
            [&](const node::Button& b) { return measure(b.label[0], p, env, stackAxis); },
            [&](const node::Toggle& t) { return measure(t.style(t.isOn), p, env, stackAxis); },
            [&](const Modified& m) {
                const View& child = m.child[0];
                return std::visit(
                    Overloaded{
                        [&](const modifier::Frame& f) { return planFrame(f, child, p, env, stackAxis).size; },
                        [&](const modifier::FlexFrame& f) { return planFlexFrame(f, child, p, env, stackAxis).size; },
                        [&](const modifier::Padding& pad) {
                            const Size c = measure(child, inset(p, pad.insets), env, stackAxis);
                            return Size{c.width + pad.insets.leading + pad.insets.trailing,
                                        c.height + pad.insets.top + pad.insets.bottom};
                        },
                        [&](const modifier::FixedSize& f) {
                            return measure(
                                child, {f.horizontal ? std::nullopt : p.width, f.vertical ? std::nullopt : p.height},
                                env, stackAxis);
                        },
                        [&](const modifier::Environment& change) {
                            Environment changed = e;
                            change.apply(changed);
                            return measure(child, p, adopt(std::move(changed)), stackAxis);
                        },
                        [&](const auto&) { return measure(child, p, env, stackAxis); },
                    },
                    m.modifier);
            },
        },
        view.content());
}

FrameNode placeModified(Engine& engine, const Modified& m, const View& view, ProposedSize p, Point origin,
                        Engine::Env env, std::optional<Axis> stackAxis);

FrameNode Engine::place(const View& view, ProposedSize p, Point origin, Env env, std::optional<Axis> stackAxis) {
    if (const auto* m = std::get_if<Modified>(&view.content())) {
        return placeModified(*this, *m, view, p, origin, env, stackAxis);
    }
    const Environment& e = *env.value;
    FrameNode node;
    node.view = view.shared();
    node.environment = e;
    node.frame = {origin, measure(view, p, env, stackAxis)};
    const Size size = node.frame.size;

    std::visit(
        Overloaded{
            [&](const node::Empty&) { node.kind = "Empty"; },
            [&](const node::Stack& s) {
                node.kind = s.axis == Axis::vertical ? "VStack" : "HStack";
                const StackPlan plan = planStack(s, p, env);
                double cursor = 0;
                for (std::size_t i = 0; i < s.children.size(); ++i) {
                    const Size c = plan.sizes[i];
                    // Across the axis each child is aligned within the stack's cross size.
                    const Point inCross = aligned(c, size, s.alignment);
                    const Point at = s.axis == Axis::vertical ? Point{origin.x + inCross.x, origin.y + cursor}
                                                              : Point{origin.x + cursor, origin.y + inCross.y};
                    node.children.push_back(place(s.children[i], plan.proposals[i], at, env, s.axis));
                    cursor += along(c, s.axis) + s.spacing;
                }
            },
            [&](const node::ZStack& z) {
                node.kind = "ZStack";
                for (const auto& child : z.children) {
                    const Size c = measure(child, p, env, std::nullopt);
                    const Point at = aligned(c, size, z.alignment);
                    node.children.push_back(place(child, p, {origin.x + at.x, origin.y + at.y}, env, std::nullopt));
                }
            },
            [&](const node::Spacer&) { node.kind = "Spacer"; },
            [&](const node::Text& t) {
                node.kind = "Text";
                node.text = textOf(t, e);
                node.textLayout = setText(node.text, p, e);
            },
            [&](const node::TimerText& t) {
                node.kind = "TimerText";
                node.text = timerTextString(t, e.now);
                node.textLayout = setTimerText(node.text, p, e);
            },
            [&](const node::Image&) { node.kind = "Image"; },
            [&](const node::ColorFill&) { node.kind = "Color"; },
            [&](const node::ShapeView&) { node.kind = "Shape"; },
            [&](const node::Gauge& g) {
                node.kind = "Gauge";
                // The current value in the middle, the bounds at the ring's two lower ends.
                const Alignment places[] = {Alignment::center(), Alignment::bottomLeading(),
                                            Alignment::bottomTrailing()};
                for (std::size_t i = 0; i < g.labels.size() && i < 3; ++i) {
                    const Size c = measure(g.labels[i], {std::nullopt, std::nullopt}, env, std::nullopt);
                    const Point at = aligned(c, size, places[i]);
                    node.children.push_back(place(g.labels[i], {std::nullopt, std::nullopt},
                                                  {origin.x + at.x, origin.y + at.y}, env, std::nullopt));
                }
            },
            [&](const node::ViewThatFits& f) {
                node.kind = "ViewThatFits";
                if (!f.children.empty())
                    node.children.push_back(place(f.children[chooseFitting(f, p, env)], p, origin, env, std::nullopt));
            },
            [&](const node::GeometryReader& g) {
                node.kind = "GeometryReader";
                const View content = g.content(size);
                node.children.push_back(place(content, ProposedSize::exactly(size), origin, env, std::nullopt));
            },
            [&](const node::Link& l) {
                node.kind = "Link";
                node.children.push_back(place(l.label[0], p, origin, env, stackAxis));
            },
            [&](const node::Button& b) {
                node.kind = "Button";
                node.children.push_back(place(b.label[0], p, origin, env, stackAxis));
            },
            [&](const node::Toggle& t) {
                node.kind = "Toggle";
                // The label is not drawn (the style draws the toggle); it is what the toggle says.
                if (const auto* label = t.label.empty() ? nullptr : std::get_if<node::Text>(&t.label[0].content())) {
                    node.text = textOf(*label, e);
                }
                node.children.push_back(place(t.style(t.isOn), p, origin, env, stackAxis));
            },
            [&](const Modified&) {},
        },
        view.content());
    return node;
}

FrameNode placeModified(Engine& engine, const Modified& m, const View& view, ProposedSize p, Point origin,
                        Engine::Env env, std::optional<Axis> stackAxis) {
    const Environment& e = *env.value;
    const View& child = m.child[0];
    FrameNode node;
    node.view = view.shared();
    node.environment = e;
    node.kind = Engine::modifierName(m.modifier);
    node.frame = {origin, engine.measure(view, p, env, stackAxis)};
    const Size size = node.frame.size;

    const auto placeAligned = [&](const View& inner, ProposedSize proposal, Size innerSize, Alignment alignment) {
        const Point at = aligned(innerSize, size, alignment);
        node.children.push_back(engine.place(inner, proposal, {origin.x + at.x, origin.y + at.y}, env, stackAxis));
    };

    std::visit(
        Overloaded{
            [&](const modifier::Frame& f) {
                const auto plan = engine.planFrame(f, child, p, env, stackAxis);
                placeAligned(child, plan.childProposal, plan.childSize, f.alignment);
            },
            [&](const modifier::FlexFrame& f) {
                const auto plan = engine.planFlexFrame(f, child, p, env, stackAxis);
                placeAligned(child, plan.childProposal, plan.childSize, f.alignment);
            },
            [&](const modifier::Padding& pad) {
                node.children.push_back(engine.place(child, Engine::inset(p, pad.insets),
                                                     {origin.x + pad.insets.leading, origin.y + pad.insets.top}, env,
                                                     stackAxis));
            },
            [&](const modifier::Offset& o) {
                // Drawing moves; the layout of everything else does not.
                node.children.push_back(engine.place(child, p, {origin.x + o.x, origin.y + o.y}, env, stackAxis));
            },
            [&](const modifier::Overlay& o) {
                FrameNode base = engine.place(child, p, origin, env, stackAxis);
                FrameNode secondary;
                secondary.kind = o.behind ? "BackgroundContent" : "OverlayContent";
                secondary.frame = node.frame;
                secondary.environment = e;
                for (const auto& content : o.content) {
                    const Size c = engine.measure(content, ProposedSize::exactly(size), env, std::nullopt);
                    const Point at = aligned(c, size, o.alignment);
                    secondary.children.push_back(engine.place(content, ProposedSize::exactly(size),
                                                              {origin.x + at.x, origin.y + at.y}, env, std::nullopt));
                }
                // Drawing order: a background first, an overlay last.
                if (o.behind) {
                    node.children.push_back(std::move(secondary));
                    node.children.push_back(std::move(base));
                } else {
                    node.children.push_back(std::move(base));
                    node.children.push_back(std::move(secondary));
                }
            },
            [&](const modifier::FixedSize& f) {
                node.children.push_back(
                    engine.place(child, {f.horizontal ? std::nullopt : p.width, f.vertical ? std::nullopt : p.height},
                                 origin, env, stackAxis));
            },
            [&](const modifier::Environment& change) {
                Environment changed = e;
                change.apply(changed);
                node.children.push_back(engine.place(child, p, origin, engine.adopt(std::move(changed)), stackAxis));
            },
            [&](const modifier::ContainerBackground& b) {
                node.children.push_back(engine.place(child, p, origin, env, stackAxis));
                FrameNode content;
                content.kind = "ContainerBackgroundContent";
                content.frame = engine.widgetBounds.value_or(node.frame);
                content.environment = e;
                for (const auto& v : b.content) {
                    content.children.push_back(engine.place(v, ProposedSize::exactly(content.frame.size),
                                                            content.frame.origin, env, std::nullopt));
                }
                node.children.insert(node.children.begin(), std::move(content));
            },
            [&](const auto&) { node.children.push_back(engine.place(child, p, origin, env, stackAxis)); },
        },
        m.modifier);
    return node;
}

} // namespace

FrameNode layout(const View& view, ProposedSize proposal, const Environment& environment,
                 const LayoutServices& services, Point origin) {
    Engine engine(services);
    if (proposal.width && proposal.height) engine.widgetBounds = Rect{origin, {*proposal.width, *proposal.height}};
    return engine.place(view, proposal, origin, engine.root(environment), std::nullopt);
}

Size sizeThatFits(const View& view, ProposedSize proposal, const Environment& environment,
                  const LayoutServices& services) {
    Engine engine(services);
    return engine.measure(view, proposal, engine.root(environment), std::nullopt);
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
