#include "host/tools/LayoutCheck.h"

#include <algorithm>

#include "host/core/WidgetHost.h"
#include "platform/foundation/Error.h"
#include "platform/ui/HitTest.h"

namespace host {

using namespace platform::ui;

namespace {

constexpr double pointTolerance = 0.5;
constexpr double smallestControl = 24;

bool overlapping(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > pointTolerance && h > pointTolerance;
}

// What a text's glyphs cover.
Rect inkOf(const FrameNode& text) {
    const auto& l = text.textLayout;
    return {{text.frame.minX(), text.frame.minY() + l.inkTop}, {text.frame.size.width, l.inkBottom - l.inkTop}};
}

// Hidden views and those faded out entirely draw nothing.
bool invisible(const FrameNode& node) {
    const auto* o = node.modifier<modifier::Opacity>();
    return node.kind == FrameKind::hidden || (o != nullptr && o->value <= 0);
}

// Whether a subtree draws anything a person sees.
bool drawsSomething(const FrameNode& node) {
    if (invisible(node)) return false;
    if (node.draws() && !(node.isText() && node.text.empty())) return true;
    return std::any_of(node.children.begin(), node.children.end(), drawsSomething);
}

bool within(const Rect& inner, const Rect& outer) {
    return outer.contains(inner, pointTolerance);
}

class Checker {
public:
    explicit Checker(Size canvas) : canvas_{{0, 0}, canvas} {}

    std::vector<LayoutFinding> findings;

    // `reach`: the tap area a content shape right above gives the node.
    void walk(const FrameNode& node, std::optional<Rect> clip, std::optional<Rect> reach = std::nullopt) {
        if (invisible(node)) return;
        if (node.kind == FrameKind::clipShape) clip = clip ? intersection(*clip, node.frame) : node.frame;
        if (node.isText()) text(node, clip);
        if (!node.isText() && node.draws()) {
            if (!within(node.frame, canvas_)) add(LayoutFindingKind::outsideWidget, {describe(node)}, node.frame);
        }
        control(node, reach);
        // A content shape's area passes through modifiers to the control it shapes.
        if (const auto* shape = node.modifier<modifier::ContentShape>()) {
            reach = tapArea(node.frame, shape->outsets);
        } else if (!node.view || !std::holds_alternative<Modified>(*node.view)) {
            reach.reset();
        }
        for (const auto& child : node.children) walk(child, clip, reach);
    }

    void overlaps() {
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            for (std::size_t j = i + 1; j < texts_.size(); ++j) {
                const Rect a = inkOf(*texts_[i]), b = inkOf(*texts_[j]);
                if (overlapping(a, b)) {
                    add(LayoutFindingKind::overlap, {texts_[i]->text, texts_[j]->text}, intersection(a, b));
                }
            }
        }
    }

private:
    Rect canvas_;
    std::vector<const FrameNode*> texts_;

    void add(LayoutFindingKind kind, std::vector<std::string> subjects, Rect frame) {
        findings.push_back({kind, std::move(subjects), frame});
    }

    static std::string describe(const FrameNode& node) {
        if (const auto* image = node.content<node::Image>()) return image->name;
        return std::string(frameKindNames.name(node.kind));
    }

    void text(const FrameNode& node, const std::optional<Rect>& clip) {
        if (node.text.empty()) return;
        const auto& l = node.textLayout;
        const Rect ink = inkOf(node);
        texts_.push_back(&node);
        if ((l.truncated && !node.textRequest.lineLimit) || (clip && !within(ink, *clip))) {
            add(LayoutFindingKind::truncated, {node.text}, ink);
        }
        if (l.scale < 1 - 1e-9 && node.textRequest.minimumScaleFactor >= 1) {
            add(LayoutFindingKind::shrunk, {node.text}, ink);
        }
        if (l.wordBroken) add(LayoutFindingKind::wordBroken, {node.text}, ink);
        if (l.missingGlyphs > 0) add(LayoutFindingKind::missingGlyph, {node.text}, ink);
        if (!within(ink, canvas_)) add(LayoutFindingKind::outsideWidget, {node.text}, ink);
    }

    void control(const FrameNode& node, const std::optional<Rect>& reach) {
        const auto* button = node.content<node::Button>();
        const auto* toggle = node.content<node::Toggle>();
        const auto* link = node.content<node::Link>();
        // A disabled button is a picture, not a control.
        if ((button == nullptr || !button->enabled) && toggle == nullptr && link == nullptr) return;
        const std::string what(frameKindNames.name(node.kind));
        Size size = node.frame.size;
        if (reach) size = {std::max(size.width, reach->size.width), std::max(size.height, reach->size.height)};
        if (size.width < smallestControl - 1e-9 || size.height < smallestControl - 1e-9) {
            add(LayoutFindingKind::smallControl, {what}, node.frame);
        }
        // A label left empty on purpose ("") and an invisible tap area say nothing by design.
        if (toggle != nullptr) {
            const auto* label = toggle->label.empty() ? nullptr : shownText(toggle->label[0]);
            const auto* verbatim = label ? std::get_if<std::string>(&label->content) : nullptr;
            if (node.text.empty() && !(verbatim && verbatim->empty())) {
                add(LayoutFindingKind::unlabelledControl, {what}, node.frame);
            }
            return;
        }
        if (!drawsSomething(node)) return;
        const auto spoken = accessibilityElements(node);
        const bool says = std::any_of(spoken.begin(), spoken.end(), [](const auto& e) { return !e.label.empty(); });
        if (!says) add(LayoutFindingKind::unlabelledControl, {what}, node.frame);
    }
};

} // namespace

std::vector<LayoutFinding> checkLayout(const FrameNode& tree, Size canvas) {
    Checker checker(canvas);
    checker.walk(tree, std::nullopt);
    checker.overlaps();
    return std::move(checker.findings);
}

using platform::foundation::Error;

std::vector<std::string> parseDynamicTypes(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    const auto category = [](const std::string& name) { return static_cast<int>(readDynamicType(name)); };
    for (const auto& item : items) {
        const auto dots = item.find("..");
        const int first = category(item.substr(0, dots));
        const int last = dots == std::string::npos ? first : category(item.substr(dots + 2));
        if (last < first) throw Error::invalid("dynamicType", "\"" + item + "\" runs from larger to smaller");
        for (int c = first; c <= last; ++c) {
            out.emplace_back(dynamicTypeSizeNames.name(static_cast<DynamicTypeSize>(c)));
        }
    }
    return out;
}

namespace {

bool selected(const std::vector<std::string>& list, std::string_view name) {
    return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
}

// A Live Activity that plays with 12:34 on its daily total, and one paused at that total.
std::vector<metronome::ContentState> defaultStates(platform::foundation::Date now) {
    metronome::ContentState playing;
    playing.bpm = 120;
    playing.isPlaying = true;
    playing.timeSignatureTop = 4;
    playing.timeSignatureBottom = 4;
    playing.dailyTotalFrozenSeconds = 754;
    playing.dailyTotalStart = now.addingTimeInterval(-754);
    metronome::ContentState paused = playing;
    paused.isPlaying = false;
    paused.dailyTotalStart.reset();
    return {playing, paused};
}

} // namespace

std::size_t runLayoutCheck(const CheckSet& set, HostEnvironment& environment,
                           const std::function<void(const RenderOptions&, const std::vector<LayoutFinding>&)>& report) {
    // Every list is judged before anything is laid out.
    for (const auto& kind : set.kinds) {
        if (kind != liveActivityKind && findWidget(kind) == nullptr) {
            throw Error::invalid("kind", "\"" + kind + "\" is not a widget kind nor " + std::string(liveActivityKind));
        }
    }
    for (const auto& family : set.families) readFamily(family);
    for (const auto& presentation : set.presentations) {
        if (!activityPresentationNames.parse(presentation)) {
            throw Error::invalid("presentation", "\"" + presentation + "\" is not known");
        }
    }
    for (const auto& mode : set.modes) readMode(mode);
    for (const auto& category : set.dynamicTypes) readDynamicType(category);
    for (const auto& appearance : set.appearances) readAppearance(appearance);
    const auto request = readRequest(set.request);

    std::vector<RenderOptions> targets;
    for (const auto& widget : hostedWidgets()) {
        if (!selected(set.kinds, widget.configuration.kind)) continue;
        for (const auto family : widget.configuration.supportedFamilies) {
            if (!selected(set.families, platform::widgetkit::name(family))) continue;
            RenderOptions o;
            o.kind = widget.configuration.kind;
            o.family = family;
            o.request = request;
            targets.push_back(o);
        }
    }
    if (selected(set.kinds, liveActivityKind)) {
        const auto states = set.states.empty() ? defaultStates(environment.services().clock.now()) : set.states;
        for (const auto& [presentation, name] : activityPresentationNames) {
            if (!selected(set.presentations, name)) continue;
            for (const auto& state : states) {
                RenderOptions o;
                o.kind = std::string(liveActivityKind);
                o.activity = ActivityOptions{state, false, presentation};
                targets.push_back(o);
            }
        }
    }
    if (targets.empty()) throw Error::invalid("family", "nothing to check: no widget offers that family");

    const auto resources = std::make_shared<const DrawingResources>();
    std::size_t count = 0;
    for (const auto& target : targets) {
        for (const auto& mode : set.modes) {
            for (const auto& appearance : set.appearances) {
                for (const auto& dynamicType : set.dynamicTypes) {
                    for (const auto& locale : set.locales) {
                        RenderOptions o = target;
                        o.mode = readMode(mode);
                        o.appearance = readAppearance(appearance);
                        o.dynamicType = readDynamicType(dynamicType);
                        o.locale = locale;
                        const RenderedWidget widget(o, environment.services(), resources);
                        report(o, checkLayout(widget.tree(), widget.canvas()));
                        ++count;
                    }
                }
            }
        }
    }
    return count;
}

} // namespace host
