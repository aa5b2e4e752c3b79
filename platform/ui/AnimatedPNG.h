#pragma once

// Animated PNG (APNG): the frames of an animation in one PNG file, which a viewer without APNG
// shows as its first frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// One frame: a PNG of the part of the picture it changes, whose top left corner is at `x`, `y`
// (in pixels), and how long it shows, in seconds as the fraction `delayNumerator` /
// `delayDenominator`. The first frame is the whole picture.
struct AnimationFrame {
    std::string_view png;
    std::uint16_t delayNumerator = 0;
    std::uint16_t delayDenominator = 1000;
    std::uint32_t x = 0, y = 0;
};

// The frames as one animated PNG, played `plays` times (0: in a loop). A frame's pixels replace
// those of its part of the picture (no blending); the rest stays as the frame before left it.
// Throws platform::foundation::Error (invalid) when there is no frame, when a frame is not a PNG,
// when the first is not at 0, 0, when a part reaches outside the first frame's picture, or when
// the frames differ in bit depth or colour type.
std::string animatedPNG(const std::vector<AnimationFrame>& frames, std::uint32_t plays);

} // namespace platform::ui
