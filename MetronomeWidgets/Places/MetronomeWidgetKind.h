#pragma once

#include <string_view>

namespace metronome {

// The kind strings that identify the widgets to the host (and name them in reload requests).
namespace MetronomeWidgetKind {
inline constexpr std::string_view control = "MetronomeControlWidget";
inline constexpr std::string_view presets = "MetronomePresetsWidget";
inline constexpr std::string_view practice = "MetronomePracticeWidget";
inline constexpr std::string_view lockScreen = "MetronomeLockScreenWidget";
} // namespace MetronomeWidgetKind

} // namespace metronome
