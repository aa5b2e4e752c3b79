#pragma once

// Image surfaces over memory of their own, and the pixel size of a picture.

#include <cstddef>

#include <cairo.h>

namespace platform::ui::render {

// The pixels that hold `points` at `scale`: whole, at least 1 and at most 16384.
int pixels(double points, double scale);

// Memory for pixels, its pages made in one go: a picture touched page by page takes a page
// fault for each of its pages, which on a virtual machine costs more than drawing into them.
// Fresh pages are zero.
class Pages {
public:
    explicit Pages(std::size_t size);
    ~Pages();
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    unsigned char* data() const { return data_; } // null when no memory could be had
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    unsigned char* data_;
};

// An image surface of `format`, clear, over pages of its own that go with it (Cairo's error
// surface when it cannot be made).
[[nodiscard]] cairo_surface_t* imageSurface(cairo_format_t format, int width, int height);

} // namespace platform::ui::render
