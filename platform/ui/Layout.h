#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/EnumTable.h"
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
    // Toggles the host shows in their other state (tapped, their timeline not yet reloaded);
    // absent: none.
    std::function<bool(const IntentAction&)> flipsToggle = nullptr;
};

// What a laid-out node is: a view (a stack, a text, ...), a modifier of one, or the group that
// holds an overlay's, a background's or the container background's content.
enum class FrameKind {
    empty,
    vStack,
    hStack,
    zStack,
    spacer,
    text,
    timerText,
    image,
    color,
    shape,
    gauge,
    viewThatFits,
    geometryReader,
    link,
    button,
    toggle,
    frame,
    flexFrame,
    padding,
    offset,
    overlay,
    background,
    clipShape,
    opacity,
    hidden,
    fixedSize,
    layoutPriority,
    environment,
    contentShape,
    allowsHitTesting,
    accessibility,
    identity,
    widgetURL,
    containerBackground,
    widgetFlags,
    contentTransition,
    overlayContent,
    backgroundContent,
    containerBackgroundContent,
};

inline constexpr foundation::EnumTable frameKindNames{std::array{
    std::pair{FrameKind::empty, std::string_view("Empty")},
    std::pair{FrameKind::vStack, std::string_view("VStack")},
    std::pair{FrameKind::hStack, std::string_view("HStack")},
    std::pair{FrameKind::zStack, std::string_view("ZStack")},
    std::pair{FrameKind::spacer, std::string_view("Spacer")},
    std::pair{FrameKind::text, std::string_view("Text")},
    std::pair{FrameKind::timerText, std::string_view("TimerText")},
    std::pair{FrameKind::image, std::string_view("Image")},
    std::pair{FrameKind::color, std::string_view("Color")},
    std::pair{FrameKind::shape, std::string_view("Shape")},
    std::pair{FrameKind::gauge, std::string_view("Gauge")},
    std::pair{FrameKind::viewThatFits, std::string_view("ViewThatFits")},
    std::pair{FrameKind::geometryReader, std::string_view("GeometryReader")},
    std::pair{FrameKind::link, std::string_view("Link")},
    std::pair{FrameKind::button, std::string_view("Button")},
    std::pair{FrameKind::toggle, std::string_view("Toggle")},
    std::pair{FrameKind::frame, std::string_view("Frame")},
    std::pair{FrameKind::flexFrame, std::string_view("FlexFrame")},
    std::pair{FrameKind::padding, std::string_view("Padding")},
    std::pair{FrameKind::offset, std::string_view("Offset")},
    std::pair{FrameKind::overlay, std::string_view("Overlay")},
    std::pair{FrameKind::background, std::string_view("Background")},
    std::pair{FrameKind::clipShape, std::string_view("ClipShape")},
    std::pair{FrameKind::opacity, std::string_view("Opacity")},
    std::pair{FrameKind::hidden, std::string_view("Hidden")},
    std::pair{FrameKind::fixedSize, std::string_view("FixedSize")},
    std::pair{FrameKind::layoutPriority, std::string_view("LayoutPriority")},
    std::pair{FrameKind::environment, std::string_view("Environment")},
    std::pair{FrameKind::contentShape, std::string_view("ContentShape")},
    std::pair{FrameKind::allowsHitTesting, std::string_view("AllowsHitTesting")},
    std::pair{FrameKind::accessibility, std::string_view("Accessibility")},
    std::pair{FrameKind::identity, std::string_view("Identity")},
    std::pair{FrameKind::widgetURL, std::string_view("WidgetURL")},
    std::pair{FrameKind::containerBackground, std::string_view("ContainerBackground")},
    std::pair{FrameKind::widgetFlags, std::string_view("WidgetFlags")},
    std::pair{FrameKind::contentTransition, std::string_view("ContentTransition")},
    std::pair{FrameKind::overlayContent, std::string_view("OverlayContent")},
    std::pair{FrameKind::backgroundContent, std::string_view("BackgroundContent")},
    std::pair{FrameKind::containerBackgroundContent, std::string_view("ContainerBackgroundContent")},
}};

// One laid-out view: its frame in the widget's coordinates (points), the environment it was
// laid out in, and its children in drawing order. Modifiers have nodes of their own, so that
// drawing, hit testing and accessibility see them; a modifier's frame is that of what it frames.
struct FrameNode {
    FrameKind kind = FrameKind::empty;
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
    bool isText() const { return kind == FrameKind::text || kind == FrameKind::timerText; }
    // This node itself puts something on the canvas: a text, an image, a gauge, or a colour or
    // shape that is not clear, of some size.
    bool draws() const;

    // Texts: the string as set (a toggle: its label's text), the request it was set with and how
    // it came out; drawing sets exactly this request again.
    std::string text;
    TextLayoutRequest textRequest;
    TextLayoutResult textLayout;
    // Part of what this node draws is cut away: by a clip shape above it, or by the widget's edge.
    bool clipped = false;
};

// What one layout pass did: views unfolded into nodes (builders run), sizes computed and those
// answered from the node's own memory, nodes placed, texts set.
struct LayoutStatistics {
    std::size_t builds = 0;
    std::size_t measures = 0;
    std::size_t cacheHits = 0;
    std::size_t placements = 0;
    std::size_t textSettings = 0;
};

// Lays a view out in a proposal at an origin: propose, choose, place. A fully given proposal is
// the widget's bounds: a container background fills them whatever size the content chooses, and
// what leaves them is marked clipped. A pure function of its arguments.
FrameNode layout(const View& view, ProposedSize proposal, const Environment& environment,
                 const LayoutServices& services, Point origin = {}, LayoutStatistics* statistics = nullptr);

// The size a view chooses for a proposal, without placing it.
Size sizeThatFits(const View& view, ProposedSize proposal, const Environment& environment,
                  const LayoutServices& services);

// The time a timer text shows: elapsed minutes and seconds ("12:34", "75:02"), never hours.
std::string timerTextString(const node::TimerText& timer, foundation::Date now);

} // namespace platform::ui
