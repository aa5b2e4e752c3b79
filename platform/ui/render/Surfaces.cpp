/*
 * Converts sizes in points to bounded pixel counts, and builds Cairo image surfaces over mapped
 * memory that is unmapped when Cairo drops the surface.
 */
#include "platform/ui/render/Surfaces.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <sys/mman.h>

namespace platform::ui::render {

int pixels(double points, double scale) {
    const double whole = std::ceil(points * scale);
    // Not a number (a size or scale that is none) is the smallest picture, not a conversion
    // without a defined result.
    if (!(whole >= 1)) return 1;
    // Limiting before the cast keeps huge or infinite values within int; 100.2 points at 1.5 give
    // 150.3, so 151 pixels.
    return static_cast<int>(std::min(whole, 16384.0));
}

// mmap refuses a length of zero, hence at least one byte.
Pages::Pages(std::size_t size) : size_(std::max<std::size_t>(size, 1)) {
    void* data = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    data_ = data == MAP_FAILED ? nullptr : static_cast<unsigned char*>(data);
}

Pages::~Pages() {
    if (data_ != nullptr) munmap(data_, size_);
}

cairo_surface_t* imageSurface(cairo_format_t format, int width, int height) {
    const int stride = cairo_format_stride_for_width(format, width);
    if (stride <= 0 || height <= 0) return cairo_image_surface_create(format, width, height); // the error surface
    auto pages = std::make_unique<Pages>(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    if (pages->data() == nullptr) return cairo_image_surface_create(format, width, height);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pages->data(), format, width, height, stride);
    static cairo_user_data_key_t key;
    // Until Cairo accepts the user data, the unique_ptr still owns the pages. If it refuses, the
    // surface is destroyed first and the pages go on return, so no surface outlives its memory.
    if (cairo_surface_set_user_data(surface, &key, pages.get(), [](void* p) { delete static_cast<Pages*>(p); }) ==
        CAIRO_STATUS_SUCCESS) {
        // The surface owns them now.
        (void)pages.release();
    } else {
        cairo_surface_destroy(surface);
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

} // namespace platform::ui::render
