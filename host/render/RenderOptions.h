#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/render/ActivityPresentation.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Style.h"
#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetFamily.h"
#include "platform/widgetkit/WidgetRenderingMode.h"

namespace host {

// How a widget is drawn: which entry of which request, in which family, mode, appearance and
// Dynamic Type category, at which size and scale.
struct RenderOptions {
    std::string kind;
    platform::widgetkit::WidgetFamily family = platform::widgetkit::WidgetFamily::systemSmall;
    std::size_t entry = 0;
    platform::widgetkit::TimelineRequest request = platform::widgetkit::TimelineRequest::timeline;
    // Ask as the widget gallery does.
    bool preview = false;
    platform::widgetkit::WidgetRenderingMode mode = platform::widgetkit::WidgetRenderingMode::fullColor;
    platform::ui::Appearance appearance = platform::ui::Appearance::light;
    platform::ui::DynamicTypeSize dynamicType = platform::ui::DynamicTypeSize::large;
    // In points; absent: the family's or presentation's.
    std::optional<platform::ui::Size> size;
    // Pixels per point, more than 0 and at most 8.
    double scale = 3;
    // The locale of the string tables; empty: $LC_ALL, $LC_MESSAGES or $LANG.
    std::string locale;
    // Accented mode's tint for the accent group; absent: white.
    std::optional<platform::ui::RGBA> tint;
    // The device hides privacy-sensitive content.
    bool redacted = false;
    // An intent's timeline is pending: invalidatable content is shown as out of date.
    bool pending = false;
    // Toggles tapped since their entry came, by their intents: each shows its other state.
    std::vector<platform::ui::IntentAction> flippedToggles;
    // Set: the Live Activity in one of its presentations, instead of a widget's entry.
    std::optional<ActivityOptions> activity;
};

// The drawing options as a person gives them, on the command line or in a session's command.
struct DrawingOptionTexts {
    std::string mode = "fullColor";
    std::string appearance = "light";
    std::string dynamicType = "large";
    std::string size; // "WxH"; empty: the family's
    double scale = 3;
    std::string tint; // "#RRGGBB"; empty: white
    std::string locale;
    bool redacted = false;
};

// The one reader of drawing options, words to values. Each throws platform::foundation::Error
// (invalid value) naming the field as RenderOptions does.
// Reads the texts into `options`.
void readDrawingOptions(const DrawingOptionTexts& texts, RenderOptions& options);
platform::widgetkit::WidgetRenderingMode readMode(const std::string& text);
platform::ui::Appearance readAppearance(const std::string& text);
platform::ui::DynamicTypeSize readDynamicType(const std::string& text);

// A locale's name as the host takes it (it may go into file names): 1...32 letters, digits, "_"
// and "-".
bool isLocaleName(std::string_view text);

platform::widgetkit::WidgetFamily readFamily(const std::string& text);
platform::widgetkit::TimelineRequest readRequest(const std::string& text);

} // namespace host
