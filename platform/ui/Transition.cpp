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
    wrapper.view = std::make_shared<const ViewContent>(Modified{modifier::Opacity{opacity}, {View()}});
    wrapper.children.push_back(std::move(node));
    return wrapper;
}

// Two subtrees drawn as one: the old fading out, the new fading in.
FrameNode crossfade(FrameNode from, FrameNode to, double share) {
    FrameNode both;
    both.kind = FrameKind::zStack;
    both.frame = mix(from.frame, to.frame, share);
    both.environment = to.environment;
    both.view = std::make_shared<const ViewContent>(node::ZStack{});
    both.children.push_back(faded(std::move(from), 1 - share));
    both.children.push_back(faded(std::move(to), share));
    return both;
}

const std::string* explicitIdentity(const FrameNode& node) {
    const auto* identity = node.modifier<modifier::Identity>();
    return identity ? &identity->id : nullptr;
}

// Whether a node draws the same itself (its children aside) in both trees.
bool sameOwnContent(const FrameNode& a, const FrameNode& b) {
    if (a.kind != b.kind) return false;
    if (a.isText()) {
        return a.text == b.text && a.textRequest == b.textRequest &&
               a.environment.foreground == b.environment.foreground;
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

FrameNode between(const FrameNode& from, const FrameNode& to, double share);

// The children of two matched nodes, paired by identity: an explicit one, else the kind and the
// place among the siblings that have none. The new tree's order, with a removed child where it
// was among the old ones.
std::vector<FrameNode> betweenChildren(const FrameNode& from, const FrameNode& to, double share) {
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
        out.push_back(between(from.children[found->second], to.children[i], share));
    }
    removedBefore(from.children.size());
    return out;
}

FrameNode between(const FrameNode& from, const FrameNode& to, double share) {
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
    FrameNode node = to;
    node.frame = mix(from.frame, to.frame, share);
    node.children = betweenChildren(from, to, share);
    // An opacity that changed changes gradually.
    const auto* oldOpacity = from.modifier<modifier::Opacity>();
    const auto* newOpacity = to.modifier<modifier::Opacity>();
    if (oldOpacity && newOpacity && oldOpacity->value != newOpacity->value) {
        node.view = std::make_shared<const ViewContent>(
            Modified{modifier::Opacity{mix(oldOpacity->value, newOpacity->value, share)}, {View()}});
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

FrameNode transitionFrame(const FrameNode& from, const FrameNode& to, double progress, bool reduceMotion) {
    if (!(progress > 0)) return from;
    if (progress >= 1) return to;
    const double share = easeInEaseOut(progress);
    if (reduceMotion) return crossfade(from, to, share);
    return between(from, to, share);
}

} // namespace platform::ui
