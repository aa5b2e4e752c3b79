#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/ui/Layout.h"

namespace platform::ui {

// What the host does for a tap.
struct TapAction {
    enum class Kind { intent, toggle, link, widgetURL };
    Kind kind = Kind::widgetURL;
    // The intent of a button or toggle.
    std::optional<IntentAction> intent;
    // A toggle's state after the tap.
    std::optional<bool> toggledOn;
    // A link's destination or the widget URL.
    std::optional<foundation::URL> url;

    bool operator==(const TapAction&) const = default;
};

inline constexpr foundation::EnumTable tapActionNames{std::array{
    std::pair{TapAction::Kind::intent, std::string_view("intent")},
    std::pair{TapAction::Kind::toggle, std::string_view("toggle")},
    std::pair{TapAction::Kind::link, std::string_view("link")},
    std::pair{TapAction::Kind::widgetURL, std::string_view("widgetURL")},
}};

// The action for a tap at a point of the laid-out widget. The topmost view under the point that
// takes touches decides: a control (link, enabled button, toggle) over its whole frame or content
// shape, anything drawn that is not clear otherwise. Views that allow no hit testing, and hidden
// ones, take no touches; clipping does not limit touches. Whatever is not a control opens the
// widget URL; absent when the widget has none and no control was hit.
std::optional<TapAction> hitTest(const FrameNode& root, Point point);

// A content shape's tap area: its frame grown by its outsets.
Rect tapArea(const Rect& frame, const EdgeInsets& outsets);

// What a spoken element is.
enum class AccessibilityRole { text, image, button, link, toggle, gauge };

inline constexpr foundation::EnumTable accessibilityRoleNames{std::array{
    std::pair{AccessibilityRole::text, std::string_view("text")},
    std::pair{AccessibilityRole::image, std::string_view("image")},
    std::pair{AccessibilityRole::button, std::string_view("button")},
    std::pair{AccessibilityRole::link, std::string_view("link")},
    std::pair{AccessibilityRole::toggle, std::string_view("toggle")},
    std::pair{AccessibilityRole::gauge, std::string_view("gauge")},
}};

// One element a screen reader speaks, in reading order.
struct AccessibilityElement {
    std::string label;
    AccessibilityRole role = AccessibilityRole::text;
    std::optional<bool> isOn;
    Rect frame;
    bool operator==(const AccessibilityElement&) const = default;
};

// The spoken elements: texts, images with a label, and controls; an accessibility label replaces
// what a view would say, hidden views say nothing, combined children speak as one element.
std::vector<AccessibilityElement> accessibilityElements(const FrameNode& root);

} // namespace platform::ui
