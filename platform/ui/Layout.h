#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Environment.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/View.h"

namespace platform::ui {

// What layout needs from outside: text setting, localized strings and image sizes.
struct LayoutServices {
    const TextMeasurer& text;
    // The text of a string-table key in the environment's locale.
    std::function<std::string(const foundation::LocalizedStringResource&, const Environment&)> localized;
    // The intrinsic size of an image (a system symbol scales with the font).
    std::function<Size(const node::Image&, const Environment&)> imageSize;
};

// One laid-out view: its frame in the widget's coordinates (points), the environment it was
// laid out in, and its children in drawing order. Modifiers have nodes of their own, so that
// drawing, hit testing and accessibility see them; a modifier's frame is that of what it frames.
struct FrameNode {
    std::string kind;
    Rect frame;
    // The view this node lays out (kept alive: views made during layout are temporary).
    std::shared_ptr<const ViewContent> view;
    Environment environment;
    std::vector<FrameNode> children;

    // The view's own content when it is a T (a Text, a Button, ...); null otherwise.
    template <class T>
    const T* content() const {
        return view ? std::get_if<T>(view.get()) : nullptr;
    }
    // The modifier when this node is a view modified by a T; null otherwise.
    template <class T>
    const T* modifier() const {
        const auto* modified = view ? std::get_if<Modified>(view.get()) : nullptr;
        return modified ? std::get_if<T>(&modified->modifier) : nullptr;
    }

    // Texts: the string as shown and how it was set (a toggle: its label's text).
    std::string text;
    TextLayoutResult textLayout;
};

// Lays a view out in a proposal at an origin: propose, choose, place. A fully given proposal is
// the widget's bounds: a container background fills them whatever size the content chooses.
FrameNode layout(const View& view, ProposedSize proposal, const Environment& environment,
                 const LayoutServices& services, Point origin = {});

// The size a view chooses for a proposal, without placing it.
Size sizeThatFits(const View& view, ProposedSize proposal, const Environment& environment,
                  const LayoutServices& services);

// The time a timer text shows: elapsed minutes and seconds ("12:34", "75:02"), never hours.
std::string timerTextString(const node::TimerText& timer, foundation::Date now);

} // namespace platform::ui
