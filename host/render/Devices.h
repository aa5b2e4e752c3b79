#pragma once

#include <span>
#include <string_view>

#include "platform/ui/Geometry.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace host {

// An iPhone as the widgets see it: its screen, its pixels per point, the size of each family on
// it, and the width the Live Activity is given there.
struct Device {
    std::string_view id;
    std::string_view name;
    platform::ui::Size screen;
    double scale = 3;
    platform::ui::Size small, medium, large, circular, rectangular;
    double activityWidth = 371;
    double compactPieceWidth = 52.33;
    // A Dynamic Island (else a Live Activity shows on the lock screen alone).
    bool dynamicIsland = true;

    platform::ui::Size size(platform::widgetkit::WidgetFamily family) const;
};

// A few current iPhones, the largest first and the smallest last.
std::span<const Device> devices();
// The device the host draws for unless told otherwise (393 × 852 points).
const Device& defaultDevice();
// The device with that id, or null.
const Device* findDevice(std::string_view id);

} // namespace host
