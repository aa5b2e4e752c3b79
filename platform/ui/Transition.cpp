#include "platform/ui/Transition.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
namespace {

double mix(double a, double b, double share) {
    return a + (b - a) * share;
}

Rect mix(const Rect& a, const Rect& b, double share) {
    return {{mix(a.origin.x, b.origin.x, share), mix(a.origin.y, b.origin.y, share)},
            {mix(a.size.width, b.size.width, share), mix(a.size.height, b.size.height, share)}};
}

// The node and everything under it moved by the same share from its frames towards `to`'s (a
// subtree that fades keeps its own layout, carried along).
void carry(FrameNode& node, const Rect& from, const Rect& to, double share) {
    const Rect target = mix(from, to, share);
    const double dx = target.origin.x - from.origin.x, dy = target.origin.y - from.origin.y;
    const auto shift = [&](auto& self, FrameNode& n) -> void {
        n.frame.origin.x += dx;
        n.frame.origin.y += dy;
        for (auto& child : n.children) self(self, child);
    };
    shift(shift, node);
}

// The subtree drawn at `opacity`: wrapped in an opacity modifier, as a view with `.opacity()`.
FrameNode faded(FrameNode node, double opacity) {
    FrameNode wrapper;
    wrapper.kind = FrameKind::opacity;
    wrapper.frame = node.frame;
    wrapper.environment = node.environment;
    wrapper.view = std::make_shared<const ViewContent>(Modified{modifier::Opacity{opacity}, View()});
    wrapper.children.push_back(std::move(node));
    return wrapper;
}

// Two subtrees drawn as one, the second over the first, in `frame`.
FrameNode stacked(FrameNode below, FrameNode above, const Rect& frame) {
    FrameNode both;
    both.kind = FrameKind::zStack;
    both.frame = frame;
    both.environment = above.environment;
    both.view = std::make_shared<const ViewContent>(node::ZStack{});
    both.children.push_back(std::move(below));
    both.children.push_back(std::move(above));
    return both;
}

// An element replaced: the old fading out, the new fading in.
FrameNode crossfade(FrameNode from, FrameNode to, double share) {
    const Rect frame = mix(from.frame, to.frame, share);
    return stacked(faded(std::move(from), 1 - share), faded(std::move(to), share), frame);
}

const std::string* explicitIdentity(const FrameNode& node) {
    const auto* identity = node.modifier<modifier::Identity>();
    return identity ? &identity->id : nullptr;
}

// Whether a node draws the same itself (its children aside) in both trees.
bool sameOwnContent(const FrameNode& a, const FrameNode& b) {
    if (a.kind != b.kind) return false;
    if (a.isText()) {
        // The width a text is offered may change with its neighbours (a wider tempo beside it):
        // what it draws is the same while it sets the same lines at the same scale.
        auto offered = a.textRequest;
        offered.maxWidth = b.textRequest.maxWidth;
        return a.text == b.text && offered == b.textRequest && a.textLayout.lineTexts == b.textLayout.lineTexts &&
               a.textLayout.scale == b.textLayout.scale && a.environment.foreground == b.environment.foreground;
    }
    if (const auto* x = a.content<node::Image>()) {
        const auto* y = b.content<node::Image>();
        return y && x->name == y->name && x->systemSymbol == y->systemSymbol &&
               x->templateRendering == y->templateRendering && a.environment.foreground == b.environment.foreground;
    }
    if (const auto* x = a.content<node::ColorFill>()) {
        const auto* y = b.content<node::ColorFill>();
        return y && x->color == y->color;
    }
    if (const auto* x = a.content<node::ShapeView>()) {
        const auto* y = b.content<node::ShapeView>();
        return y && x->shape == y->shape && x->color == y->color && x->strokeWidth == y->strokeWidth;
    }
    if (const auto* x = a.content<node::Gauge>()) {
        const auto* y = b.content<node::Gauge>();
        return y && x->value == y->value && x->minimum == y->minimum && x->maximum == y->maximum &&
               a.environment.foreground == b.environment.foreground;
    }
    return true;
}

// What a change carries down the tree: its share, the measurer, and the numeric transition in
// effect (the old and the new value), if any.
struct Change {
    double share;
    const TextMeasurer* measurer;
    std::optional<std::pair<double, double>> numeric;
};

FrameNode between(const FrameNode& from, const FrameNode& to, const Change& change);

// The characters of a text, each a whole UTF-8 sequence.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        out.push_back(text.substr(i, next - i));
        i = next;
    }
    return out;
}

// Where each character of a text node starts and how wide it is, in points from its frame's left.
std::vector<std::pair<double, double>> placesOf(const FrameNode& node, const std::vector<std::string>& chars,
                                                const TextMeasurer* measurer) {
    std::vector<std::pair<double, double>> out;
    if (chars.empty()) return out;
    if (measurer == nullptr) {
        const double each = node.frame.size.width / static_cast<double>(chars.size());
        for (std::size_t i = 0; i < chars.size(); ++i) out.emplace_back(each * static_cast<double>(i), each);
        return out;
    }
    TextLayoutRequest request = node.textRequest;
    request.maxWidth.reset();
    request.lineLimit = 1;
    std::string prefix;
    double start = 0;
    for (const auto& c : chars) {
        prefix += c;
        request.text = prefix;
        const double end = measurer->layout(request).size.width * node.textLayout.scale;
        out.emplace_back(start, end - start);
        start = end;
    }
    return out;
}

// One character of a text node, drawn on its own at `x` (from the frame's left) moved down by
// `dy`.
FrameNode character(const FrameNode& text, const std::string& c, std::pair<double, double> place, double dy) {
    FrameNode node = text;
    node.children.clear();
    node.text = c;
    node.textRequest.text = c;
    node.textRequest.maxWidth.reset();
    node.frame = {{text.frame.origin.x + place.first, text.frame.origin.y + dy},
                  {place.second, text.frame.size.height}};
    return node;
}

// A number rolling from `from`'s text to `to`'s, within the text's box.
FrameNode roll(const FrameNode& from, const FrameNode& to, const Change& change) {
    const double share = change.share;
    const bool up = change.numeric->second >= change.numeric->first;
    const Rect box = mix(from.frame, to.frame, share);
    FrameNode clip;
    clip.kind = FrameKind::clipShape;
    clip.frame = box;
    clip.environment = to.environment;
    clip.view = std::make_shared<const ViewContent>(Modified{modifier::ClipShape{Shape::rectangle()}, View()});
    const auto oldChars = characters(from.text), newChars = characters(to.text);
    const auto oldPlaces = placesOf(from, oldChars, change.measurer),
               newPlaces = placesOf(to, newChars, change.measurer);
    // Each side's text at the box's place, its characters where that side sets them.
    FrameNode oldText = from, newText = to;
    oldText.frame.origin = box.origin;
    newText.frame.origin = box.origin;
    const double height = box.size.height;
    // Growing: the old digit leaves upward and the new one comes from below; shrinking, the reverse.
    const double out = (up ? -1 : 1) * height * share;
    const double in = (up ? 1 : -1) * height * (1 - share);
    const std::size_t count = std::max(oldChars.size(), newChars.size());
    for (std::size_t k = count; k-- > 0;) {
        // The k-th character from the trailing end, on each side.
        const bool hasOld = k < oldChars.size(), hasNew = k < newChars.size();
        const std::size_t i = hasOld ? oldChars.size() - 1 - k : 0, j = hasNew ? newChars.size() - 1 - k : 0;
        if (hasOld && hasNew && oldChars[i] == newChars[j]) {
            // It stays, moving only as the text's own characters move.
            const auto place = std::pair{mix(oldPlaces[i].first, newPlaces[j].first, share),
                                         mix(oldPlaces[i].second, newPlaces[j].second, share)};
            clip.children.push_back(character(newText, newChars[j], place, 0));
            continue;
        }
        if (hasOld) clip.children.push_back(faded(character(oldText, oldChars[i], oldPlaces[i], out), 1 - share));
        if (hasNew) clip.children.push_back(faded(character(newText, newChars[j], newPlaces[j], in), share));
    }
    return clip;
}

// The children of two matched nodes, paired by identity: an explicit one, else the kind and the
// place among the siblings that have none. The new tree's order, with a removed child where it
// was among the old ones.
std::vector<FrameNode> betweenChildren(const FrameNode& from, const FrameNode& to, const Change& change) {
    const double share = change.share;
    const auto keys = [](const std::vector<FrameNode>& children) {
        std::vector<std::string> out;
        std::map<FrameKind, int> places;
        for (const auto& child : children) {
            if (const auto* id = explicitIdentity(child)) {
                out.push_back("id:" + *id);
            } else {
                out.push_back("at:" + std::to_string(static_cast<int>(child.kind)) + ":" +
                              std::to_string(places[child.kind]++));
            }
        }
        return out;
    };
    const auto oldKeys = keys(from.children), newKeys = keys(to.children);
    std::map<std::string, std::size_t> oldAt;
    for (std::size_t i = 0; i < oldKeys.size(); ++i) oldAt.emplace(oldKeys[i], i);
    std::map<std::string, std::size_t> newAt;
    for (std::size_t i = 0; i < newKeys.size(); ++i) newAt.emplace(newKeys[i], i);

    std::vector<FrameNode> out;
    std::size_t nextOld = 0;
    // The old children that are gone, up to (not including) `end`, fading out where they were.
    const auto removedBefore = [&](std::size_t end) {
        for (; nextOld < end; ++nextOld) {
            if (newAt.count(oldKeys[nextOld]) == 0) out.push_back(faded(from.children[nextOld], 1 - share));
        }
    };
    for (std::size_t i = 0; i < to.children.size(); ++i) {
        const auto found = oldAt.find(newKeys[i]);
        if (found == oldAt.end()) {
            // What left from the same place goes first: the new is drawn over the old.
            removedBefore(std::min(i + 1, from.children.size()));
            out.push_back(faded(to.children[i], share));
            continue;
        }
        removedBefore(found->second);
        nextOld = std::max(nextOld, found->second + 1);
        out.push_back(between(from.children[found->second], to.children[i], change));
    }
    removedBefore(from.children.size());
    return out;
}

FrameNode between(const FrameNode& from, const FrameNode& to, const Change& outer) {
    const double share = outer.share;
    Change change = outer;
    const auto* oldNumber = from.modifier<modifier::ContentTransition>();
    const auto* newNumber = to.modifier<modifier::ContentTransition>();
    if (oldNumber && newNumber) change.numeric = std::pair{oldNumber->numericValue, newNumber->numericValue};
    const auto* fromId = explicitIdentity(from);
    const auto* toId = explicitIdentity(to);
    const bool sameIdentity =
        from.kind == to.kind && (fromId == nullptr) == (toId == nullptr) && (fromId == nullptr || *fromId == *toId);
    if (!sameIdentity) {
        // Replaced: each side moves along towards the other's frame as it fades.
        FrameNode old = from, fresh = to;
        carry(old, from.frame, to.frame, share);
        carry(fresh, to.frame, from.frame, 1 - share);
        return crossfade(std::move(old), std::move(fresh), share);
    }
    if (change.numeric && from.kind == FrameKind::text && to.kind == FrameKind::text && from.text != to.text) {
        return roll(from, to, change);
    }
    FrameNode node = to;
    node.frame = mix(from.frame, to.frame, share);
    node.children = betweenChildren(from, to, change);
    // An opacity that changed changes gradually.
    const auto* oldOpacity = from.modifier<modifier::Opacity>();
    const auto* newOpacity = to.modifier<modifier::Opacity>();
    if (oldOpacity && newOpacity && oldOpacity->value != newOpacity->value) {
        node.view = std::make_shared<const ViewContent>(
            Modified{modifier::Opacity{mix(oldOpacity->value, newOpacity->value, share)}, View()});
    }
    if (!sameOwnContent(from, to)) {
        // The node's own drawing changes: its old look fades out and its new one in, as the
        // default content transition does; its children go on moving on their own.
        FrameNode oldLook = from, newLook = to;
        oldLook.children.clear();
        newLook.children.clear();
        carry(oldLook, from.frame, to.frame, share);
        carry(newLook, to.frame, from.frame, 1 - share);
        FrameNode looks = crossfade(std::move(oldLook), std::move(newLook), share);
        // The children stay under the node that lays them out.
        FrameNode holder = std::move(node);
        holder.view = std::make_shared<const ViewContent>(node::ZStack{});
        holder.kind = FrameKind::zStack;
        std::vector<FrameNode> children = std::move(holder.children);
        holder.children.clear();
        holder.children.push_back(std::move(looks));
        for (auto& child : children) holder.children.push_back(std::move(child));
        return holder;
    }
    return node;
}

} // namespace

double easeInEaseOut(double progress) {
    if (!(progress > 0)) return 0;
    if (progress >= 1) return 1;
    // The cubic Bézier from (0, 0) to (1, 1) through (0.42, 0) and (0.58, 1): the time is x, the
    // share y; x is solved for by halving (x grows with t).
    const auto bezier = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 48; ++i) {
        const double mid = (low + high) / 2;
        (bezier(mid, 0.42, 0.58) < progress ? low : high) = mid;
    }
    return bezier((low + high) / 2, 0, 1);
}

FrameNode transitionFrame(const FrameNode& from, const FrameNode& to, double progress, bool reduceMotion,
                          const TextMeasurer* measurer) {
    if (!(progress > 0)) return from;
    if (progress >= 1) return to;
    const double share = easeInEaseOut(progress);
    // With reduced motion the whole picture crossfades: the new one over the old, which stays whole
    // beneath it, so that what is opaque in both stays opaque throughout.
    if (reduceMotion) return stacked(from, faded(to, share), to.frame);
    return between(from, to, Change{share, measurer, std::nullopt});
}

} // namespace platform::ui
