/*
 * Holds a fixed table of iPhone screens and answers which size a widget family has on one of them.
 * The table is constexpr with static storage, so the references, pointers and spans handed out
 * stay valid for the whole run and nobody has to free them. Its order carries meaning, because the
 * default device is picked by position.
 */
#include "host/render/Devices.h"

#include <algorithm>
#include <array>

namespace host {

using platform::ui::Size;
using platform::widgetkit::WidgetFamily;

namespace {

// The system's widget sizes by screen; the Live Activity is the screen's width less its margins.
// Only the Pro models here have a Dynamic Island (a notch, or a home button, on the others).
constexpr std::array catalogue{
    Device{"iphone-15-pro-max",
           "iPhone 15 Pro Max",
           {430, 932},
           3,
           {170, 170},
           {364, 170},
           {364, 382},
           {76, 76},
           {172, 76},
           408,
           62.33},
    Device{"iphone-11",
           "iPhone 11",
           {414, 896},
           2,
           {169, 169},
           {360, 169},
           {360, 379},
           {76, 76},
           {160, 72},
           392,
           52.33,
           false},
    Device{"iphone-15-pro",
           "iPhone 15 Pro",
           {393, 852},
           3,
           {158, 158},
           {338, 158},
           {338, 354},
           {72, 72},
           {160, 72},
           371,
           52.33},
    Device{"iphone-13-mini",
           "iPhone 13 mini",
           {375, 812},
           3,
           {155, 155},
           {329, 155},
           {329, 345},
           {72, 72},
           {157, 72},
           353,
           52.33,
           false},
    Device{"iphone-se",
           "iPhone SE (3rd generation)",
           {375, 667},
           2,
           {148, 148},
           {321, 148},
           {321, 324},
           {68, 68},
           {153, 68},
           353,
           52.33,
           false},
};

} // namespace

Size Device::size(WidgetFamily family) const {
    switch (family) {
    case WidgetFamily::systemSmall: return small;
    case WidgetFamily::systemMedium: return medium;
    case WidgetFamily::systemLarge: return large;
    case WidgetFamily::accessoryCircular: return circular;
    case WidgetFamily::accessoryRectangular: return rectangular;
    }
    // A family without a case above falls back to the small size instead of raising an error.
    return small;
}

std::span<const Device> devices() {
    return catalogue;
}

const Device& defaultDevice() {
    // Index 2 is the iPhone 15 Pro. A device inserted before it would shift the default, and with
    // it the sizes that familySize gives.
    return catalogue[2];
}

const Device* findDevice(std::string_view id) {
    const auto it =
        std::find_if(catalogue.begin(), catalogue.end(), [&](const Device& device) { return device.id == id; });
    // The match is exact, case included. The pointer leads into the table itself, so it must not
    // be deleted.
    return it == catalogue.end() ? nullptr : &*it;
}

} // namespace host
