#pragma once

// An animation's frames, each encoded as the part of the picture that changed since the frame
// before: the pixels of a picture kept from one frame to the next, redrawn only where the display
// list says they may change.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/foundation/Result.h"
#include "platform/ui/DisplayList.h"
#include "platform/ui/RenderBackend.h"

namespace platform::ui::render {

// Draws a list into the picture, only the pixels inside `area` (x, y, width, height in pixels).
using DrawArea = std::function<void(cairo_surface_t* picture, const DisplayList& list, const std::array<int, 4>& area)>;

// The frames of `lists` (all of one canvas) at `scale`, as RenderBackend::encodeFrames gives them.
foundation::Result<std::vector<RenderBackend::ChangedPart>> encodeFrames(const std::vector<DisplayList>& lists,
                                                                         double scale, const std::string* firstEncoded,
                                                                         const DrawArea& draw);

} // namespace platform::ui::render
