/*
 * Fixes the vocabulary for naming a widget's place. Three enums list the allowed parts, a table
 * beside each gives its text, and make joins one name from each, so callers pass enumerators and
 * do not spell the text themselves.
 */
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/EnumTable.h"

namespace metronome {

// Where a request came from: "widget_" + placement + "_" + role + "_" + size.
namespace MetronomeWidgetSubplace {

enum class Placement { homescreen, lockscreen };
enum class Role { simplePlay, presetPlay, practiceTracker };
enum class Size { small, medium, large, circular, rectangular };

// A new enumerator needs a row in its table, because make takes the text from there.
inline constexpr platform::foundation::EnumTable placementNames{std::array{
    std::pair{Placement::homescreen, std::string_view("homescreen")},
    std::pair{Placement::lockscreen, std::string_view("lockscreen")},
}};
// These names hold underscores themselves, so splitting the joined text at '_' does not give back
// three parts.
inline constexpr platform::foundation::EnumTable roleNames{std::array{
    std::pair{Role::simplePlay, std::string_view("simple_play")},
    std::pair{Role::presetPlay, std::string_view("preset_play")},
    std::pair{Role::practiceTracker, std::string_view("practice_tracker")},
}};
inline constexpr platform::foundation::EnumTable sizeNames{std::array{
    std::pair{Size::small, std::string_view("small")},
    std::pair{Size::medium, std::string_view("medium")},
    std::pair{Size::large, std::string_view("large")},
    std::pair{Size::circular, std::string_view("circular")},
    std::pair{Size::rectangular, std::string_view("rectangular")},
}};

// Joins the three parts; combinations are not checked.
std::string make(Placement placement, Role role, Size size);

} // namespace MetronomeWidgetSubplace
} // namespace metronome
