/*
 * Loads two PNG files, compares their pixels and, when they do not match, draws pictures that show
 * where. compareImages drives it: both files become Pictures, comparePixels counts the pixels
 * beyond the tolerance, and only a mismatch goes on to diffPicture and writeSideBySide.
 * comparePixels runs a second time for the diff, with a callback that paints instead of counting.
 * The pixels are read straight from Cairo's memory, so everything that walks them depends on the
 * sameSize check made first.
 */
#include "platform/ui/render/ImageComparison.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include <cairo.h>

namespace platform::ui::render {
namespace {

// A picture read from a PNG file, let go with it.
class Picture {
public:
    // Cairo hands back a surface in an error state rather than null when the file cannot be
    // loaded, so read() can ask for its status and the destructor can destroy it either way.
    explicit Picture(const std::filesystem::path& file) : surface_(cairo_image_surface_create_from_png(file.c_str())) {
        if (read()) cairo_surface_flush(surface_);
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool read() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    bool argb() const { return cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32; }
    // The stride counts bytes, so it is applied to the byte pointer before the cast. One word per
    // pixel holds only for 32-bit formats.
    const std::uint32_t* row(int y) const {
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                      static_cast<std::ptrdiff_t>(y) *
                                                          cairo_image_surface_get_stride(surface_));
    }

private:
    cairo_surface_t* surface_;
};

// Every pixel of two pictures of one size compared, channel by channel: the largest difference
// is kept, and `mark` is called for each pixel that differs by more than the tolerance.
void comparePixels(const Picture& a, const Picture& b, int tolerance, RenderBackend::ImageComparison& result,
                   const std::function<void(int x, int y)>& mark) {
    // The bounds are b's alone: a must have the same size, and both must be ARGB32.
    for (int y = 0; y < b.height(); ++y) {
        const std::uint32_t* ra = a.row(y);
        const std::uint32_t* rb = b.row(y);
        for (int x = 0; x < b.width(); ++x) {
            if (ra[x] == rb[x]) continue;
            int largest = 0;
            // Blue, green, red, then alpha, as stored (premultiplied). For 0xff102030 against
            // 0xff142033 the differences are 3, 0, 4 and 0, so largest is 4: marked at tolerance
            // 3, not at 4.
            for (int shift = 0; shift < 32; shift += 8) {
                const int da = static_cast<int>((ra[x] >> shift) & 0xff);
                const int db = static_cast<int>((rb[x] >> shift) & 0xff);
                largest = std::max(largest, std::abs(da - db));
            }
            // Kept before the tolerance is applied, so a comparison that passes can still report a
            // difference above zero.
            result.largestDifference = std::max(result.largestDifference, largest);
            if (largest > tolerance) mark(x, y);
        }
    }
}

// The diff: the actual picture faded to a fifth, each differing pixel red (when the sizes agree).
cairo_surface_t* diffPicture(const Picture& expected, const Picture& actual, int tolerance, bool sameSize) {
    // The caller owns the returned surface and must destroy it.
    cairo_surface_t* marks = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, actual.width(), actual.height());
    cairo_t* cr = cairo_create(marks);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, actual.surface(), 0, 0);
    cairo_paint_with_alpha(cr, 0.2);
    cairo_destroy(cr);
    cairo_surface_flush(marks);
    if (sameSize) {
        const int stride = cairo_image_surface_get_stride(marks);
        unsigned char* pixels = cairo_image_surface_get_data(marks);
        // A throwaway result, so that this second pass leaves the caller's figures alone.
        RenderBackend::ImageComparison ignored;
        comparePixels(expected, actual, tolerance, ignored, [&](int x, int y) {
            reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride)[x] = 0xffff0000u;
        });
        // Cairo must be told of pixels written behind its back before it uses the surface again.
        cairo_surface_mark_dirty(marks);
    }
    return marks;
}

// Expected, actual and diff in a row, on grey.
void writeSideBySide(const Picture& expected, const Picture& actual, cairo_surface_t* marks,
                     const std::filesystem::path& file) {
    const int gap = 8;
    const int wa = expected.width(), w = actual.width();
    // With widths 100 and 120 the row is 100 + 240 + 16 = 356 wide, the actual picture starts at
    // 108 and the diff at 236.
    cairo_surface_t* row = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wa + 2 * w + 2 * gap,
                                                      std::max(expected.height(), actual.height()));
    cairo_t* c = cairo_create(row);
    cairo_set_source_rgb(c, 0.5, 0.5, 0.5);
    cairo_paint(c);
    cairo_set_source_surface(c, expected.surface(), 0, 0);
    cairo_paint(c);
    cairo_set_source_surface(c, actual.surface(), wa + gap, 0);
    cairo_paint(c);
    cairo_set_source_surface(c, marks, wa + w + 2 * gap, 0);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_write_to_png(row, file.c_str());
    cairo_surface_destroy(row);
}

} // namespace

foundation::Result<RenderBackend::ImageComparison> compareImages(const std::filesystem::path& expected,
                                                                 const std::filesystem::path& actual, int tolerance,
                                                                 const std::filesystem::path& diff,
                                                                 const std::filesystem::path& sideBySide) {
    const Picture a(expected), b(actual);
    if (!a.read()) return foundation::Failure{"cannot read " + expected.string()};
    if (!b.read()) return foundation::Failure{"cannot read " + actual.string()};
    RenderBackend::ImageComparison result;
    // Cairo loads a PNG without alpha as RGB24, so such a file makes this false even when the
    // dimensions agree.
    result.sameSize = a.width() == b.width() && a.height() == b.height() && a.argb() && b.argb();
    if (result.sameSize) comparePixels(a, b, tolerance, result, [&](int, int) { ++result.differingPixels; });
    // A mismatch is still a successful Result; Failure is kept for files that cannot be read.
    if (result.sameSize && result.differingPixels == 0) return result;
    // Only for a failure: what to look at.
    cairo_surface_t* marks = diffPicture(a, b, tolerance, result.sameSize);
    if (!diff.empty()) cairo_surface_write_to_png(marks, diff.c_str());
    if (!sideBySide.empty()) writeSideBySide(a, b, marks, sideBySide);
    cairo_surface_destroy(marks);
    return result;
}

} // namespace platform::ui::render
