#include "host/tools/LayoutCheck.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "host/core/WidgetHost.h"
#include "host/tools/LocaleCalendars.h"
#include "host/tools/StoreCopy.h"
#include "host/tools/Workers.h"
#include "platform/foundation/Characters.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/store/MemoryUserDefaults.h"
#include "platform/ui/HitTest.h"

namespace host {

using namespace platform::ui;

namespace {

// In points. Two rectangles must share more than this in both directions to count as overlapping,
// and the same slack is given to containment, so rounding of frames raises no finding.
constexpr double pointTolerance = 0.5;
// In points, for width and height alike: a control of 24 by 24 passes, one of 40 by 20 is
// reported.
constexpr double smallestControl = 24;

// The shared width or height is negative when the rectangles lie apart and 0 when they touch.
// Spans 0 to 10 and 9.7 to 20 share 0.3, which is within the tolerance and so no overlap.
bool overlapping(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > pointTolerance && h > pointTolerance;
}

// What a text's glyphs cover.
Rect inkOf(const FrameNode& text) {
    // inkTop and inkBottom count from the top of the frame: a frame at y 10 with ink from 3 to 15
    // gives a rectangle at y 13, 12 high. The width stays that of the whole frame.
    const auto& l = text.textLayout;
    return {{text.frame.minX(), text.frame.minY() + l.inkTop}, {text.frame.size.width, l.inkBottom - l.inkTop}};
}

// Hidden views and those faded out entirely draw nothing.
bool invisible(const FrameNode& node) {
    // Looks at this node alone. Callers stop descending when it is true, which is how an invisible
    // parent also takes out its children.
    const auto* o = node.modifier<modifier::Opacity>();
    return node.kind == FrameKind::hidden || (o != nullptr && o->value <= 0);
}

// Whether a subtree draws anything a person sees.
bool drawsSomething(const FrameNode& node) {
    // An invisible node ends the search for its whole subtree. An empty text does not count as
    // drawing, but its children are still looked at.
    if (invisible(node)) return false;
    if (node.draws() && !(node.isText() && node.text.empty())) return true;
    return std::any_of(node.children.begin(), node.children.end(), drawsSomething);
}

bool within(const Rect& inner, const Rect& outer) {
    return outer.contains(inner, pointTolerance);
}

// The characters a cut text still shows, as a person counts them: its lines less the ellipsis.
std::size_t charactersShown(const std::vector<std::string>& lines) {
    std::size_t count = 0;
    for (const auto& line : lines) {
        std::string_view rest = line;
        for (auto at = rest.find("\u2026"); at != std::string_view::npos; at = rest.find("\u2026")) {
            count += platform::foundation::perceivedCharacters(rest.substr(0, at));
            rest.remove_prefix(at + std::string_view("\u2026").size());
        }
        count += platform::foundation::perceivedCharacters(rest);
    }
    return count;
}

// Whether a cut text's ellipsis follows a digit: a number lost its tail.
bool cutAfterDigit(const std::vector<std::string>& lines) {
    constexpr std::string_view ellipsis = "\u2026";
    for (const auto& line : lines) {
        for (auto at = line.find(ellipsis); at != std::string::npos; at = line.find(ellipsis, at + 1)) {
            if (at > 0 && line[at - 1] >= '0' && line[at - 1] <= '9') return true;
        }
    }
    return false;
}

// A text as it reads once set: its lines.
std::string shownText(const FrameNode& text) {
    std::string shown;
    for (const auto& line : text.textLayout.lineTexts) shown += (shown.empty() ? "" : "\n") + line;
    return shown;
}

class Checker {
public:
    // The canvas starts at 0, 0, so node frames are compared with it directly, without conversion.
    explicit Checker(Size canvas) : canvas_{{0, 0}, canvas} {}

    // In the order found: those of the walk first, then those of the later passes. One node can
    // give several.
    std::vector<LayoutFinding> findings;

    // Where a node stands: the tap area a content shape right above gives it, how much of it
    // shows, and which backgrounds it is (or lies on).
    struct Context {
        std::optional<Rect> clip;
        std::optional<Rect> reach;
        double opacity = 1;
        bool containerBackground = false;
        // The nearest row (horizontal stack) the node lies in.
        const FrameNode* row = nullptr;
        // The background modifiers whose background this node is part of, and those whose
        // content it is part of.
        std::vector<const FrameNode*> backgroundOf, contentOf;
    };

    void walk(const FrameNode& node, Context context) {
        if (invisible(node)) return;
        if (node.kind == FrameKind::clipShape) {
            context.clip = context.clip ? intersection(*context.clip, node.frame) : node.frame;
        }
        if (const auto* o = node.modifier<modifier::Opacity>()) context.opacity *= o->value;
        if (node.kind == FrameKind::containerBackgroundContent) context.containerBackground = true;
        if (node.kind == FrameKind::hStack) context.row = &node;
        if (node.isText()) text(node, context);
        if (!node.isText() && node.draws()) {
            if (!within(node.frame, canvas_)) add(LayoutFindingKind::outsideWidget, {describe(node)}, node.frame);
        }
        if (node.draws()) drawn_.push_back({&node, context});
        control(node, context.reach);
        // A content shape's area passes through modifiers to the control it shapes.
        if (const auto* shape = node.modifier<modifier::ContentShape>()) {
            context.reach = tapArea(node.frame, shape->outsets);
        } else if (!node.view || !std::holds_alternative<Modified>(*node.view)) {
            context.reach.reset();
        }
        for (const auto& child : node.children) {
            if (node.kind != FrameKind::background) {
                walk(child, context);
                continue;
            }
            Context inner = context;
            (child.kind == FrameKind::backgroundContent ? inner.backgroundOf : inner.contentOf).push_back(&node);
            walk(child, inner);
        }
    }

    // Texts that cross (or lie under) an opaque element drawn with them. An element is a text's
    // own background when it is the background of something the text is part of, or the
    // widget's; a fill or an image wholly behind a text is what the text is set on.
    void textsOverElements() {
        // Compares each text with each drawn element, by position in drawing order. Pairs of texts
        // are left to overlaps().
        for (std::size_t t = 0; t < drawn_.size(); ++t) {
            const FrameNode* text = drawn_[t].first;
            const Context& textContext = drawn_[t].second;
            if (!text->isText() || text->text.empty() || textContext.containerBackground) continue;
            const Rect ink = inkOf(*text);
            for (std::size_t e = 0; e < drawn_.size(); ++e) {
                const FrameNode* element = drawn_[e].first;
                const Context& context = drawn_[e].second;
                if (element->isText() || context.containerBackground || opacityOf(*element, context) < opaque) {
                    continue;
                }
                // With a text on a capsule set as its background, the capsule has the background
                // node in backgroundOf and the text has it in contentOf. The match exempts the
                // pair even where the text sticks out of the capsule.
                const bool ownBackground =
                    std::any_of(context.backgroundOf.begin(), context.backgroundOf.end(), [&](const FrameNode* b) {
                        return std::find(textContext.contentOf.begin(), textContext.contentOf.end(), b) !=
                               textContext.contentOf.end();
                    });
                if (ownBackground || !overlapping(ink, element->frame)) continue;
                // A lower index means the element was drawn before the text and so lies under it.
                if (crosses(ink, *element, e < t)) {
                    add(LayoutFindingKind::textOverElement, {text->text, describe(*element)},
                        intersection(ink, element->frame));
                }
            }
        }
    }

    // Starting j after i takes each pair once and never a text with itself. Ink is compared rather
    // than frames, so texts whose frames meet only in empty space above or below the glyphs are
    // not reported.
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

    // Texts of one row that say different things but read the same once cut (the days of a week
    // cut to their common start): one finding for each such group, naming the texts.
    void indistinctInRows() {
        std::vector<bool> done(rows_.size(), false);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (done[i]) continue;
            const auto [row, first] = rows_[i];
            const std::string shown = shownText(*first);
            std::vector<std::string> texts{first->text};
            Rect frame = inkOf(*first);
            bool cut = first->textLayout.truncated;
            for (std::size_t j = i + 1; j < rows_.size(); ++j) {
                const FrameNode* other = rows_[j].second;
                if (done[j] || rows_[j].first != row || shownText(*other) != shown) continue;
                done[j] = true;
                cut = cut || other->textLayout.truncated;
                if (std::find(texts.begin(), texts.end(), other->text) != texts.end()) continue;
                texts.push_back(other->text);
                frame = united(frame, inkOf(*other));
            }
            if (cut && texts.size() > 1) add(LayoutFindingKind::indistinct, std::move(texts), frame);
        }
    }

    // Each line the renderer draws is the tree's: every drawn text is a text of the tree (seen or
    // faded out), set in the same lines.
    void drawnAsTree(const FrameNode& tree, const std::vector<DrawnText>& drawn) {
        // Gathered afresh from the whole tree, since texts_ lacks the faded-out and empty texts,
        // which the renderer may still list as drawn.
        std::vector<const FrameNode*> all;
        const std::function<void(const FrameNode&)> gather = [&](const FrameNode& node) {
            if (node.isText()) all.push_back(&node);
            for (const auto& child : node.children) gather(child);
        };
        gather(tree);
        for (const auto& d : drawn) {
            // Text and place must both match, because the same word can stand in several places of
            // a widget.
            const auto same = std::find_if(all.begin(), all.end(), [&](const FrameNode* t) {
                return t->textRequest.text == d.text && sameRect(t->frame, d.rect);
            });
            // The missing match is tested first, which keeps the end iterator from being
            // dereferenced. The check runs one way: a text of the tree that was not drawn gives no
            // finding here.
            if (same == all.end() || (*same)->textLayout.lineTexts != d.lines) {
                add(LayoutFindingKind::drawnUnlikeTree, {d.text}, d.rect);
            }
        }
    }

private:
    // Less than this shows what lies under it.
    static constexpr double opaque = 0.35;

    Rect canvas_;
    std::vector<const FrameNode*> texts_;
    // Each text in a row, with its row, in drawing order.
    std::vector<std::pair<const FrameNode*, const FrameNode*>> rows_;
    // What draws, in drawing order.
    std::vector<std::pair<const FrameNode*, Context>> drawn_;

    // Allows for floating-point noise only, far less than pointTolerance, as both rectangles
    // should stem from the same layout.
    static bool sameRect(const Rect& a, const Rect& b) {
        constexpr double e = 1e-6;
        return std::fabs(a.minX() - b.minX()) < e && std::fabs(a.minY() - b.minY()) < e &&
               std::fabs(a.size.width - b.size.width) < e && std::fabs(a.size.height - b.size.height) < e;
    }

    // Multiplies the inherited opacity by the colour's own and, for an RGBA colour, by its alpha:
    // 0.5 × 0.8 × 0.8 is 0.32, below the limit of 0.35. An element without a colour here, such as
    // an image, is judged by the inherited opacity alone.
    static double opacityOf(const FrameNode& node, const Context& context) {
        const Color* color = nullptr;
        if (const auto* fill = node.content<node::ColorFill>()) color = &fill->color;
        if (const auto* shape = node.content<node::ShapeView>()) color = &shape->color;
        double alpha = context.opacity;
        if (color != nullptr) {
            alpha *= color->opacity;
            if (const auto* rgba = std::get_if<RGBA>(&color->value)) alpha *= rgba->alpha;
        }
        return alpha;
    }

    // Whether a text's ink crosses an element it overlaps. A stroke and a gauge's ring draw only
    // their band: a text inside it (or in the ring's opening) is clear of it. A fill or an image
    // drawn before the text and holding it whole is what it is set on; any other overlap crosses.
    static bool crosses(const Rect& ink, const FrameNode& element, bool drawnBefore) {
        if (element.kind == FrameKind::gauge) {
            // Every half point of the ink, against the ring as it is drawn.
            const GaugeRing ring = gaugeRing(element.frame);
            // The extra column reaches the far edge, and the clamp below keeps it inside the ink.
            // A width of 10.3 gives 22 columns, the last at 10.5 pulled back to 10.3.
            const int columns = static_cast<int>(std::ceil(ink.size.width * 2)) + 1;
            const int rows = static_cast<int>(std::ceil(ink.size.height * 2)) + 1;
            for (int i = 0; i < columns; ++i) {
                for (int j = 0; j < rows; ++j) {
                    const Point p{std::min(ink.minX() + i * 0.5, ink.maxX()),
                                  std::min(ink.minY() + j * 0.5, ink.maxY())};
                    if (ring.covers(p)) return true;
                }
            }
            return false;
        }
        const auto* shape = element.content<node::ShapeView>();
        if (shape != nullptr && shape->strokeWidth) {
            // The band is taken as lying wholly inside the frame: a 40 by 40 frame with a stroke
            // of 4 leaves 4 to 36 clear in each direction.
            const double band = *shape->strokeWidth;
            const Rect inside{{element.frame.minX() + band, element.frame.minY() + band},
                              {element.frame.size.width - 2 * band, element.frame.size.height - 2 * band}};
            return !within(ink, inside);
        }
        // A fill drawn after the text would cover it, so even one that holds the text whole counts
        // as crossing.
        return !(drawnBefore && within(ink, element.frame));
    }

    void add(LayoutFindingKind kind, std::vector<std::string> subjects, Rect frame) {
        findings.push_back({kind, std::move(subjects), frame});
    }

    // Names an element in a finding: an image by its own name, anything else by its frame kind.
    static std::string describe(const FrameNode& node) {
        if (const auto* image = node.content<node::Image>()) return image->name;
        return std::string(frameKindNames.name(node.kind));
    }

    void text(const FrameNode& node, const Context& context) {
        if (node.text.empty()) return;
        const auto& l = node.textLayout;
        const Rect ink = inkOf(node);
        const auto& clip = context.clip;
        texts_.push_back(&node);
        if (context.row != nullptr) rows_.emplace_back(context.row, &node);
        const bool clipped = clip && !within(ink, *clip);
        if ((l.truncated && !node.textRequest.lineLimit) || clipped) {
            add(LayoutFindingKind::truncated, {node.text}, ink);
        }
        // Further than its minimum scale factor allows (a number shrinks on rather than be cut).
        if (l.scale < node.environment.minimumScaleFactor - 1e-9) add(LayoutFindingKind::shrunk, {node.text}, ink);
        const auto* content = node.content<node::Text>();
        const bool number = node.kind == FrameKind::timerText || (content != nullptr && content->number);
        if ((l.truncated && cutAfterDigit(l.lineTexts)) || (number && (l.truncated || clipped))) {
            add(LayoutFindingKind::numberCut, {node.text}, ink);
        }
        if (l.wordBroken) add(LayoutFindingKind::wordBroken, {node.text}, ink);
        if (l.missingGlyphs > 0) add(LayoutFindingKind::missingGlyph, {node.text}, ink);
        if (l.truncated && charactersShown(l.lineTexts) <= 1) add(LayoutFindingKind::cutToNothing, {node.text}, ink);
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
            const auto* label = shownText(toggle->label);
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

std::vector<LayoutFinding> checkLayout(const FrameNode& tree, Size canvas, const std::vector<DrawnText>* drawn) {
    Checker checker(canvas);
    checker.walk(tree, {});
    checker.overlaps();
    checker.indistinctInRows();
    checker.textsOverElements();
    if (drawn != nullptr) checker.drawnAsTree(tree, *drawn);
    return std::move(checker.findings);
}

using platform::foundation::Error;
using platform::json::Json;

// Takes single names and ranges with both ends included: "large..xxxLarge" gives those two and the
// sizes between, while "large" gives just itself. The order of the items and any duplicates are
// kept. Ranges count through the enum's values, so these must run from small to large without
// gaps.
std::vector<std::string> parseDynamicTypes(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    const auto category = [](const std::string& name) { return static_cast<int>(readDynamicType(name)); };
    for (const auto& item : items) {
        const auto dots = item.find("..");
        // Without dots the position is npos, and substr then yields the whole item.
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

// An empty list selects everything.
bool selected(const std::vector<std::string>& list, std::string_view name) {
    return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
}

// A Live Activity that plays with 12:34 on its daily total and one paused at that total; and at
// the widest values they show, a four-digit tempo with 102:05, playing and paused.
std::vector<metronome::ContentState> defaultStates(platform::foundation::Date now) {
    std::vector<metronome::ContentState> states;
    for (const auto& [bpm, seconds] : {std::pair{120, 754}, std::pair{1200, 6125}}) {
        metronome::ContentState playing;
        playing.bpm = bpm;
        playing.isPlaying = true;
        playing.timeSignatureTop = 4;
        playing.timeSignatureBottom = 4;
        playing.dailyTotalFrozenSeconds = seconds;
        playing.dailyTotalStart = now.addingTimeInterval(-seconds);
        metronome::ContentState paused = playing;
        paused.isPlaying = false;
        paused.dailyTotalStart.reset();
        states.push_back(playing);
        states.push_back(paused);
    }
    return states;
}

} // namespace

// Writes the finding together with the options that produced it, so the variant can be drawn
// again. A Live Activity gives its presentation and playing state where a widget gives its family.
Json findingJson(const CheckedVariant& variant, const LayoutFinding& f) {
    const RenderOptions& o = variant.options;
    Json line = Json::object();
    line["finding"] = std::string(layoutFindingNames.name(f.kind));
    if (variant.device != nullptr) line["device"] = std::string(variant.device->id);
    line["kind"] = o.kind;
    if (o.activity) {
        line["presentation"] = std::string(activityPresentationNames.name(o.activity->presentation));
        line["isPlaying"] = o.activity->state.isPlaying;
    } else {
        line["family"] = std::string(platform::widgetkit::name(o.family));
    }
    line["mode"] = std::string(platform::widgetkit::widgetRenderingModeNames.name(o.mode));
    line["appearance"] = o.appearance == Appearance::dark ? "dark" : "light";
    line["dynamicType"] = std::string(dynamicTypeSizeNames.name(o.dynamicType));
    line["locale"] = o.locale;
    line["subjects"] = f.subjects;
    // Two decimals keep the output readable: 12.3456 becomes 12.35.
    const auto round = [](double v) { return std::round(v * 100) / 100; };
    line["frame"] = Json::object({{"x", round(f.frame.minX())},
                                  {"y", round(f.frame.minY())},
                                  {"w", round(f.frame.size.width)},
                                  {"h", round(f.frame.size.height)}});
    return line;
}

namespace {

// Every list of the set judged before anything is laid out; the devices it names.
std::vector<const Device*> checkedDevices(const CheckSet& set) {
    for (const auto& kind : set.kinds) {
        if (findSurface(kind) == nullptr) {
            throw Error::invalid("kind", "\"" + kind + "\" is not a widget kind nor " + liveActivityKind());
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
    for (const auto& locale : set.locales) {
        if (!isLocaleName(locale)) throw Error::invalid("locale", "\"" + locale + "\" is not a locale name");
    }
    std::vector<const Device*> onDevices;
    for (const auto& id : set.devices) {
        const Device* device = findDevice(id);
        if (device == nullptr) throw Error::invalid("device", "\"" + id + "\" is not a known device");
        onDevices.push_back(device);
    }
    if (set.devices.empty()) {
        for (const auto& device : devices()) onDevices.push_back(&device);
    }
    return onDevices;
}

// What a check draws of a surface on a device, before the looks vary: a widget in each family
// of the set it offers; the Live Activity in each presentation of the set the device shows (a
// device without a Dynamic Island, the lock screen's alone), in each state.
struct SurfaceTargets {
    const CheckSet& set;
    const Device& device;
    platform::widgetkit::TimelineRequest request;
    const std::vector<metronome::ContentState>& states;
    std::vector<CheckedVariant>& out;

    void operator()(const HostedWidget& widget) const {
        for (const auto family : widget.configuration.supportedFamilies) {
            if (!selected(set.families, platform::widgetkit::name(family))) continue;
            RenderOptions o;
            o.kind = widget.configuration.kind;
            o.family = family;
            o.request = request;
            o.size = device.size(family);
            out.push_back({o, &device});
        }
    }

    void operator()(const HostedActivity& activity) const {
        for (const auto presentation : activity.presentations) {
            if (!selected(set.presentations, activityPresentationNames.name(presentation))) continue;
            if (!device.dynamicIsland && presentation != ActivityPresentationKind::lockScreen) continue;
            for (const auto& state : states) {
                RenderOptions o;
                o.kind = activity.kind;
                o.activity =
                    ActivityOptions{state, false, presentation, device.activityWidth, device.compactPieceWidth};
                out.push_back({o, &device});
            }
        }
    }
};

// Each target in every look of the set: mode, appearance, Dynamic Type, locale.
std::vector<CheckedVariant> inEveryLook(const std::vector<CheckedVariant>& targets, const CheckSet& set) {
    std::vector<CheckedVariant> variants;
    for (const auto& target : targets) {
        for (const auto& mode : set.modes) {
            for (const auto& appearance : set.appearances) {
                for (const auto& dynamicType : set.dynamicTypes) {
                    for (const auto& locale : set.locales) {
                        CheckedVariant variant = target;
                        RenderOptions& o = variant.options;
                        o.mode = readMode(mode);
                        o.appearance = readAppearance(appearance);
                        o.dynamicType = readDynamicType(dynamicType);
                        o.locale = locale;
                        variants.push_back(std::move(variant));
                    }
                }
            }
        }
    }
    return variants;
}

} // namespace

std::size_t runLayoutCheck(const CheckSet& set, HostEnvironment& environment,
                           const std::function<void(const Json& finding)>& report) {
    const auto onDevices = checkedDevices(set);
    const auto request = readRequest(set.request);
    const auto states = set.states.empty() ? defaultStates(environment.services().clock.now()) : set.states;
    std::vector<CheckedVariant> targets;
    for (const Device* device : onDevices) {
        for (const auto& surface : hostedSurfaces()) {
            if (!selected(set.kinds, metronome::surfaceKind(surface))) continue;
            std::visit(SurfaceTargets{set, *device, request, states, targets}, surface);
        }
    }
    if (targets.empty()) throw Error::invalid("family", "nothing to check: no widget offers that family");

    // Made by each worker for itself (see forEachInWorkers): the text stack runs threads of its own.
    std::shared_ptr<const DrawingResources> resources;
    // Every variant sees the store as it was when the check began, read once: a check neither
    // pays for thousands of reads nor judges a store that changes under it, and what the
    // extension writes while it is laid out stays in the copy.
    platform::store::MemoryUserDefaults store;
    copyStore(environment.services().appGroup, store);
    const LocaleCalendars calendars(environment.services(), set.locales, &store);
    const std::vector<CheckedVariant> variants = inEveryLook(targets, set);
    // Each variant's findings travel as JSON lines, in the variants' order.
    forEachInWorkers(
        variants.size(), set.workers,
        [&](std::size_t i) {
            const auto& variant = variants[i];
            if (!resources) resources = std::make_shared<const DrawingResources>();
            const RenderedWidget widget(variant.options, calendars.servicesFor(variant.options.locale), resources);
            const auto drawn = resources->backend().textsDrawn(widget.displayList());
            std::string lines;
            for (const auto& finding : checkLayout(widget.tree(), widget.canvas(), &drawn)) {
                lines += platform::json::serialize(findingJson(variant, finding)) + "\n";
            }
            return lines;
        },
        [&](std::size_t, const std::string& lines) {
            std::size_t start = 0;
            for (std::size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', start)) {
                report(platform::json::parse(lines.substr(start, end - start)));
                start = end + 1;
            }
        });
    return variants.size();
}

} // namespace host
