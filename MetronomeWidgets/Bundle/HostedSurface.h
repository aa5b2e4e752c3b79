#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "MetronomeWidgets/Bundle/HostedWidget.h"
#include "platform/foundation/EnumTable.h"
#include "platform/widgetkit/WidgetConfiguration.h"

namespace metronome {

// Where the system shows a Live Activity: on the lock screen, or in the Dynamic Island expanded,
// compact (a piece each side of the camera) or minimal (one circle).
enum class ActivityPresentationKind { lockScreen, expanded, compact, minimal };

inline constexpr platform::foundation::EnumTable activityPresentationNames{std::array{
    std::pair{ActivityPresentationKind::lockScreen, std::string_view("lockScreen")},
    std::pair{ActivityPresentationKind::expanded, std::string_view("expanded")},
    std::pair{ActivityPresentationKind::compact, std::string_view("compact")},
    std::pair{ActivityPresentationKind::minimal, std::string_view("minimal")},
}};

// The Live Activity as the host serves it: its configuration, the name it goes by beside the
// widgets' kinds wherever the host names what it shows, and its presentations, in order.
struct HostedActivity {
    platform::widgetkit::ActivityConfiguration configuration;
    std::string kind;
    std::vector<ActivityPresentationKind> presentations;
};

// One thing the system shows of the extension: a widget in the families it offers, or the Live
// Activity in its presentations.
using HostedSurface = std::variant<HostedWidget, HostedActivity>;

// The name a surface goes by: a widget's kind, or the Live Activity's.
inline const std::string& surfaceKind(const HostedSurface& surface) {
    if (const auto* widget = std::get_if<HostedWidget>(&surface)) return widget->configuration.kind;
    return std::get<HostedActivity>(surface).kind;
}

} // namespace metronome
