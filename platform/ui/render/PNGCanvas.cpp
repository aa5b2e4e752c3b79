#include "platform/ui/render/PNGCanvas.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ui/render/PNGWriter.h"
#include "platform/ui/render/Surfaces.h"

namespace platform::ui::render {
namespace {

// The thread's pixel buffer, cleared to transparent, at least `size` bytes: kept from one
// picture to the next, since making fresh pages costs more than drawing into them. Null when
// no memory could be had.
unsigned char* reusedBuffer(std::size_t size) {
    thread_local std::unique_ptr<Pages> buffer;
    if (!buffer || buffer->size() < size || buffer->data() == nullptr) {
        buffer.reset(); // the old pages go first
        buffer = std::make_unique<Pages>(size);
    } else {
        std::memset(buffer->data(), 0, size);
    }
    return buffer->data();
}

} // namespace

PNGCanvas::PNGCanvas(int width, int height)
    : width_(width), height_(height), stride_(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)),
      buffer_(reusedBuffer(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height) +
                           static_cast<std::size_t>(height))),
      surface_(buffer_ != nullptr
                   ? cairo_image_surface_create_for_data(buffer_, CAIRO_FORMAT_ARGB32, width, height, stride_)
                   : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1)) {}

PNGCanvas::~PNGCanvas() {
    cairo_surface_destroy(surface_);
}

std::optional<std::string> PNGCanvas::encode() {
    cairo_surface_flush(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS || stride_ != width_ * 4) return std::nullopt;
    // Last row first (and each row last pixel first): a row's PNG bytes start at or after its
    // pixels, so nothing is overwritten before it is read.
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4 + 1;
    unsigned char* data = buffer_;
    for (int y = height_ - 1; y >= 0; --y) {
        straightRow(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_),
                    data + static_cast<std::size_t>(y) * rowBytes, width_);
    }
    return writePNG(data, width_, height_);
}

std::optional<std::string> surfacePartPNG(cairo_surface_t* surface, int x0, int y0, int width, int height) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (data == nullptr || width <= 0 || height <= 0) return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 + 1;
    thread_local std::vector<unsigned char> rows;
    rows.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        straightRow(data + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(stride) +
                        static_cast<std::size_t>(x0) * 4,
                    rows.data() + static_cast<std::size_t>(y) * rowBytes, width);
    }
    return writePNG(rows.data(), width, height);
}

} // namespace platform::ui::render
