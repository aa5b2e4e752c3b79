#include "platform/ui/render/AnimationFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/render/PNGCanvas.h"
#include "platform/ui/render/Surfaces.h"

namespace platform::ui::render {
namespace {

using Area = std::array<int, 4>; // x, y, width, height in pixels

// The smallest rectangle within `area` of a picture's pixels (`after`, rows `afterStride` bytes
// apart) holding every pixel that differs from `before` (the same area's pixels alone, rows
// `beforeStride` apart); width 0 when none does.
Area changedWithin(const unsigned char* before, std::size_t beforeStride, const unsigned char* after,
                   std::size_t afterStride, const Area& area) {
    const int width = area[2], height = area[3];
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const unsigned char* a = before + static_cast<std::size_t>(y) * beforeStride;
        const unsigned char* b =
            after + static_cast<std::size_t>(area[1] + y) * afterStride + static_cast<std::size_t>(area[0]) * 4;
        if (std::memcmp(a, b, static_cast<std::size_t>(width) * 4) == 0) continue;
        y0 = std::min(y0, y);
        y1 = y;
        // Only the columns outside what is known to change are looked at pixel by pixel.
        int left = 0;
        while (left < x0 &&
               std::memcmp(a + static_cast<std::size_t>(left) * 4, b + static_cast<std::size_t>(left) * 4, 4) == 0) {
            ++left;
        }
        x0 = std::min(x0, left);
        int right = width - 1;
        while (right > x1 &&
               std::memcmp(a + static_cast<std::size_t>(right) * 4, b + static_cast<std::size_t>(right) * 4, 4) == 0) {
            --right;
        }
        x1 = std::max(x1, right);
    }
    if (y1 < 0) return {0, 0, 0, 0};
    return {area[0] + x0, area[1] + y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Where `current` may differ from `previous` in a `width` × `height` picture, in whole pixels:
// a pixel an anti-aliased edge touches is inside. The whole picture when the lists cannot say.
Area redrawnArea(const DisplayList& previous, const DisplayList& current, double scale, int width, int height) {
    const auto changed = areaChanged(previous, current);
    if (!changed || !std::isfinite(changed->minX()) || !std::isfinite(changed->minY()) ||
        !std::isfinite(changed->maxX()) || !std::isfinite(changed->maxY())) {
        return {0, 0, width, height};
    }
    const auto clampTo = [](double v, int high) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(high)));
    };
    const int left = clampTo(std::floor(changed->minX() * scale) - 1, width);
    const int top = clampTo(std::floor(changed->minY() * scale) - 1, height);
    const int right = clampTo(std::ceil(changed->maxX() * scale) + 1, width);
    const int bottom = clampTo(std::ceil(changed->maxY() * scale) + 1, height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The thread's picture of `width` × `height`, each frame drawn over the one before where it
// changed: kept from one animation to the next of the same size (fresh pages cost more than
// clearing them).
cairo_surface_t* keptPicture(int width, int height) {
    struct Kept {
        cairo_surface_t* surface = nullptr;
        ~Kept() {
            if (surface != nullptr) cairo_surface_destroy(surface);
        }
    };
    thread_local Kept kept;
    if (kept.surface == nullptr || cairo_image_surface_get_width(kept.surface) != width ||
        cairo_image_surface_get_height(kept.surface) != height ||
        cairo_surface_status(kept.surface) != CAIRO_STATUS_SUCCESS) {
        if (kept.surface != nullptr) cairo_surface_destroy(kept.surface);
        kept.surface = imageSurface(CAIRO_FORMAT_ARGB32, width, height);
    }
    return kept.surface;
}

} // namespace

foundation::Result<std::vector<RenderBackend::ChangedPart>> encodeFrames(const std::vector<DisplayList>& lists,
                                                                         double scale, const std::string* firstEncoded,
                                                                         const DrawArea& draw) {
    std::vector<RenderBackend::ChangedPart> frames;
    if (lists.empty()) return frames;
    const int width = pixels(lists.front().canvas.width, scale), height = pixels(lists.front().canvas.height, scale);
    cairo_surface_t* picture = keptPicture(width, height);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) return foundation::Failure{"no memory for the frames"};
    unsigned char* data = cairo_image_surface_get_data(picture);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(picture));
    // The pixels of the area redrawn, as the frame before left them.
    thread_local std::vector<unsigned char> before;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (pixels(lists[i].canvas.width, scale) != width || pixels(lists[i].canvas.height, scale) != height) {
            return foundation::Failure{"the frames of an animation differ in size"};
        }
        // The first frame is drawn whole.
        const Area area = i > 0 ? redrawnArea(lists[i - 1], lists[i], scale, width, height) : Area{0, 0, width, height};
        const std::size_t rowBytes = static_cast<std::size_t>(area[2]) * 4;
        const auto row = [&](int y) {
            return data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(area[0]) * 4;
        };
        cairo_surface_flush(picture);
        if (i > 0) {
            before.resize(rowBytes * static_cast<std::size_t>(area[3]));
            for (int y = 0; y < area[3]; ++y) {
                std::memcpy(before.data() + static_cast<std::size_t>(y) * rowBytes, row(area[1] + y), rowBytes);
            }
        }
        for (int y = 0; y < area[3]; ++y) std::memset(row(area[1] + y), 0, rowBytes);
        cairo_surface_mark_dirty(picture);
        if (area[2] > 0 && area[3] > 0) draw(picture, lists[i], area);
        cairo_surface_flush(picture);
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            return foundation::Failure{std::string("cannot draw a frame: ") +
                                       cairo_status_to_string(cairo_surface_status(picture))};
        }
        Area part = area;
        if (i > 0) {
            part = changedWithin(before.data(), rowBytes, data, stride, area);
            // Nothing changed: one pixel, as it was.
            if (part[2] == 0) part = {0, 0, 1, 1};
        }
        RenderBackend::ChangedPart frame;
        frame.x = part[0];
        frame.y = part[1];
        if (i == 0 && firstEncoded != nullptr) {
            frame.png = *firstEncoded;
        } else if (auto png = surfacePartPNG(picture, part[0], part[1], part[2], part[3])) {
            frame.png = std::move(*png);
        } else {
            return foundation::Failure{"cannot encode a frame"};
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace platform::ui::render
