/*
 * Appends the three table names in a fixed order: homescreen, simplePlay and small give
 * "widget_homescreen_simple_play_small".
 */
#include "MetronomeWidgets/Places/MetronomeWidgetSubplace.h"

namespace metronome::MetronomeWidgetSubplace {

std::string make(Placement placement, Role role, Size size) {
    std::string text = "widget_";
    text += placementNames.name(placement);
    text += '_';
    text += roleNames.name(role);
    text += '_';
    text += sizeNames.name(size);
    return text;
}

} // namespace metronome::MetronomeWidgetSubplace
