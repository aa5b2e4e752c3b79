#pragma once

#include "platform/ui/Style.h"

namespace metronome {

// The eleven colours of the asset catalogue, by name; views never build colours from numbers.
namespace Palette {
inline platform::ui::Color accentBlack() {
    return platform::ui::Color::named("Accent/Black");
}
inline platform::ui::Color accentWhite() {
    return platform::ui::Color::named("Accent/White");
}
inline platform::ui::Color accentGray0() {
    return platform::ui::Color::named("Accent/Gray0");
}
inline platform::ui::Color accentGray6() {
    return platform::ui::Color::named("Accent/Gray6");
}
inline platform::ui::Color accentGray10() {
    return platform::ui::Color::named("Accent/Gray10");
}
inline platform::ui::Color backgroundPrimary() {
    return platform::ui::Color::named("Background/Primary");
}
inline platform::ui::Color backgroundSecondary() {
    return platform::ui::Color::named("Background/Secondary");
}
inline platform::ui::Color backgroundTertiary() {
    return platform::ui::Color::named("Background/Tertiary");
}
inline platform::ui::Color labelPrimary() {
    return platform::ui::Color::named("Label/Primary");
}
inline platform::ui::Color labelSecondary() {
    return platform::ui::Color::named("Label/Secondary");
}
inline platform::ui::Color separatorBorder() {
    return platform::ui::Color::named("Separator/Border");
}

// The 1-point inner outline that replaces fills outside full-colour rendering.
inline platform::ui::Color tintedOutline() {
    return accentWhite().withOpacity(0.32);
}
} // namespace Palette

} // namespace metronome
