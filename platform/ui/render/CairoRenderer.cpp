// The Cairo backend: one switch over the display list's commands.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <pango/pangocairo.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Trace.h"
#include "platform/foundation/WholeFile.h"
#include "platform/ui/RenderBackend.h"
#include "platform/ui/render/CacheFolder.h"
#include "platform/ui/render/PNGWriter.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/RasterCache.h"
#include "platform/ui/render/TextCache.h"
#include "platform/ui/render/VectorArt.h"

namespace platform::ui::render {
namespace {

// Continuous ("squircle") corners as the platform draws them: a corner reaches 1.52866 radii
// along each edge and is made of two curves joined by a short line, close to a superellipse.
void continuousCorner(cairo_t* cr, double cx, double cy, double r, double sx, double sy, bool forward) {
    // The top-right corner with the corner at the origin, x measured leftwards, y downwards.
    static const double p[11][2] = {{1.52866483, 0},          {1.08849323, 0},          {0.86840689, 0},
                                    {0.66993427, 0.06549600}, {0.63149399, 0.07491100}, {0.37282392, 0.16905899},
                                    {0.16906013, 0.37282401}, {0.07491176, 0.63149399}, {0, 0.86840701},
                                    {0, 1.08849299},          {0, 1.52866483}};
    double x[11], y[11];
    for (int i = 0; i < 11; ++i) {
        x[i] = cx - sx * p[i][0] * r;
        y[i] = cy + sy * p[i][1] * r;
    }
    const auto curve = [&](int a, int b, int c) { cairo_curve_to(cr, x[a], y[a], x[b], y[b], x[c], y[c]); };
    if (forward) {
        cairo_line_to(cr, x[0], y[0]);
        curve(1, 2, 3);
        cairo_line_to(cr, x[4], y[4]);
        curve(5, 6, 7);
        curve(8, 9, 10);
    } else {
        cairo_line_to(cr, x[10], y[10]);
        curve(9, 8, 7);
        curve(6, 5, 4);
        cairo_line_to(cr, x[3], y[3]);
        curve(2, 1, 0);
    }
}

void roundedPath(cairo_t* cr, Rect rect, double radius, bool continuous) {
    const double x = rect.minX(), y = rect.minY(), w = rect.size.width, h = rect.size.height;
    const double limit = std::min(w, h) / 2;
    radius = std::clamp(radius, 0.0, limit);
    cairo_new_sub_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    if (!continuous || radius * 1.52866483 > limit) {
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        return;
    }
    cairo_move_to(cr, x + 1.52866483 * radius, y);
    continuousCorner(cr, x + w, y, radius, 1, 1, true);       // top right
    continuousCorner(cr, x + w, y + h, radius, 1, -1, false); // bottom right
    continuousCorner(cr, x, y + h, radius, -1, -1, true);     // bottom left
    continuousCorner(cr, x, y, radius, -1, 1, false);         // top left
    cairo_close_path(cr);
}

void shapePath(cairo_t* cr, const Shape& shape, Rect rect) {
    switch (shape.kind) {
    case Shape::Kind::rectangle:
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
        break;
    case Shape::Kind::roundedRectangle: roundedPath(cr, rect, shape.cornerRadius, shape.continuous); break;
    case Shape::Kind::capsule: roundedPath(cr, rect, std::min(rect.size.width, rect.size.height) / 2, false); break;
    case Shape::Kind::circle: {
        const double r = std::min(rect.size.width, rect.size.height) / 2;
        cairo_new_sub_path(cr);
        cairo_arc(cr, rect.midX(), rect.midY(), std::max(0.0, r), 0, 2 * M_PI);
        break;
    }
    }
}

Rect inset(Rect r, double by) {
    return {{r.origin.x + by, r.origin.y + by},
            {std::max(0.0, r.size.width - 2 * by), std::max(0.0, r.size.height - 2 * by)}};
}

void source(cairo_t* cr, const RGBA& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// Memory for pixels, its pages made in one go: a picture touched page by page takes a page
// fault for each of its pages, which on a virtual machine costs more than drawing into them.
// Fresh pages are zero.
class Pages {
public:
    explicit Pages(std::size_t size) : size_(std::max<std::size_t>(size, 1)) {
        void* data = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        data_ = data == MAP_FAILED ? nullptr : static_cast<unsigned char*>(data);
    }
    ~Pages() {
        if (data_ != nullptr) munmap(data_, size_);
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    unsigned char* data() const { return data_; } // null when no memory could be had
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    unsigned char* data_;
};

// An image surface of `format`, clear, over pages of its own that go with it.
cairo_surface_t* imageSurface(cairo_format_t format, int width, int height) {
    const int stride = cairo_format_stride_for_width(format, width);
    if (stride <= 0 || height <= 0) return cairo_image_surface_create(format, width, height); // the error surface
    auto pages = std::make_unique<Pages>(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    if (pages->data() == nullptr) return cairo_image_surface_create(format, width, height);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pages->data(), format, width, height, stride);
    static cairo_user_data_key_t key;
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

// The rectangle x, y, width × height of a flushed ARGB32 surface's pixels as a PNG, encoded as
// PNGCanvas::encode does but leaving the pixels as they are.
bool encodePart(cairo_surface_t* surface, int x0, int y0, int width, int height, std::string& out) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (data == nullptr || width <= 0 || height <= 0) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 + 1;
    thread_local std::vector<unsigned char> rows;
    rows.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        straightRow(data + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(stride) +
                        static_cast<std::size_t>(x0) * 4,
                    rows.data() + static_cast<std::size_t>(y) * rowBytes, width);
    }
    return writePNG(rows.data(), width, height, out);
}

// The smallest rectangle (x, y, width, height) within `area` of a picture's pixels (`after`, rows
// `afterStride` bytes apart) holding every pixel that differs from `before` (the same area's
// pixels alone, rows `beforeStride` apart); width 0 when none does.
std::array<int, 4> changedWithin(const unsigned char* before, std::size_t beforeStride, const unsigned char* after,
                                 std::size_t afterStride, const std::array<int, 4>& area) {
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

// Pixels drawn for a PNG: an ARGB32 image surface over a buffer one byte a row longer than the
// surface needs, so that the PNG's rows (a filter byte, then straight RGBA) can be made in place.
class PNGCanvas {
public:
    PNGCanvas(int width, int height)
        : width_(width), height_(height), stride_(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)),
          buffer_(reusedBuffer(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height) +
                               static_cast<std::size_t>(height))),
          surface_(buffer_ != nullptr
                       ? cairo_image_surface_create_for_data(buffer_, CAIRO_FORMAT_ARGB32, width, height, stride_)
                       : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1)) {}
    ~PNGCanvas() { cairo_surface_destroy(surface_); }
    PNGCanvas(const PNGCanvas&) = delete;
    PNGCanvas& operator=(const PNGCanvas&) = delete;

    cairo_surface_t* surface() const { return surface_; }

    // The picture as PNG: 8-bit RGBA, every row unfiltered (our pictures are flat fills with
    // anti-aliased edges, which compress best so), deflated by libdeflate: several times faster
    // than zlib behind Cairo's own writer, and smaller. Colours are un-premultiplied exactly as
    // Cairo does, so the pixels read back are the same. The surface's pixels are used up.
    bool encode(std::string& out) {
        cairo_surface_flush(surface_);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS || stride_ != width_ * 4) return false;
        // Last row first (and each row last pixel first): a row's PNG bytes start at or after its
        // pixels, so nothing is overwritten before it is read.
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4 + 1;
        unsigned char* data = buffer_;
        for (int y = height_ - 1; y >= 0; --y) {
            straightRow(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_),
                        data + static_cast<std::size_t>(y) * rowBytes, width_);
        }
        return writePNG(data, width_, height_, out);
    }

private:
    // The thread's pixel buffer, cleared to transparent, at least `size` bytes: kept from one
    // picture to the next, since making fresh pages costs more than drawing into them. Null when
    // no memory could be had.
    static unsigned char* reusedBuffer(std::size_t size) {
        thread_local std::unique_ptr<Pages> buffer;
        if (!buffer || buffer->size() < size || buffer->data() == nullptr) {
            buffer.reset(); // the old pages go first
            buffer = std::make_unique<Pages>(size);
        } else {
            std::memset(buffer->data(), 0, size);
        }
        return buffer->data();
    }

    int width_, height_, stride_;
    unsigned char* buffer_;
    cairo_surface_t* surface_;
};

// Writes beside the file and renames it into place: a failure leaves no half-written picture.
// A file's bytes, at most 4 MB of them (the artwork is a few kilobytes); none when it cannot be read.
std::optional<std::string> fileBytes(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= (4 << 20)) {
        bytes.emplace(static_cast<std::size_t>(status.st_size), '\0');
        if (!readAll(fd, bytes->data(), bytes->size(), 0)) bytes.reset();
    }
    close(fd);
    return bytes;
}

foundation::Result<void> writeFile(const std::filesystem::path& file, const std::string& bytes) {
    if (foundation::writeWholeFile(file, bytes)) return {};
    return foundation::Failure{"cannot write " + file.string()};
}

class CairoBackend final : public RenderBackend {
public:
    ~CairoBackend() override {
        for (auto& [key, raster] : rasters_) cairo_surface_destroy(raster.surface);
    }

    const TextMeasurer& textMeasurer() const override { return text_; }

    std::optional<Size> svgSize(const std::filesystem::path& file) const override {
        std::lock_guard lock(mutex_);
        const VectorArt* art = artLocked(file);
        if (art == nullptr) return std::nullopt;
        return Size{art->width, art->height};
    }

    foundation::Result<void> write(const DisplayList& list, double scale, const std::filesystem::path& file,
                                   const ImageFiles& images) const override {
        const std::string extension = file.extension().string();
        const double w = list.canvas.width, h = list.canvas.height;
        // WIDGET_PNG_WRITER=cairo writes with Cairo's own writer, to compare the two.
        const char* writer = std::getenv("WIDGET_PNG_WRITER");
        const bool cairoWriter = writer != nullptr && std::string_view(writer) == "cairo";
        if (extension == ".png" && !cairoWriter) {
            auto png = encodePNG(list, scale, images);
            if (!png) return foundation::Failure{png.error()};
            auto written = writeFile(file, *png);
            foundation::trace("written");
            return written;
        }
        // Written beside the file and renamed into place: a failure leaves the file that was there.
        std::filesystem::path partial = file;
        partial += ".partial";
        cairo_surface_t* surface = nullptr;
        if (extension == ".png") {
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(w, scale), pixels(h, scale));
        } else if (extension == ".svg") {
            surface = cairo_svg_surface_create(partial.c_str(), w * scale, h * scale);
        } else if (extension == ".pdf") {
            surface = cairo_pdf_surface_create(partial.c_str(), w * scale, h * scale);
        } else {
            return foundation::Failure{"the output must end in .png, .svg or .pdf"};
        }
        draw(surface, list, scale, images);
        cairo_status_t status = cairo_surface_status(surface);
        if (status == CAIRO_STATUS_SUCCESS && extension == ".png")
            status = cairo_surface_write_to_png(surface, partial.c_str());
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        std::error_code renamed;
        if (status == CAIRO_STATUS_SUCCESS) std::filesystem::rename(partial, file, renamed);
        if (status != CAIRO_STATUS_SUCCESS || renamed) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return foundation::Failure{
                "cannot write " + file.string() +
                (status != CAIRO_STATUS_SUCCESS ? std::string(": ") + cairo_status_to_string(status) : "")};
        }
        return {};
    }

    foundation::Result<std::string> encodePNG(const DisplayList& list, double scale,
                                              const ImageFiles& images) const override {
        PNGCanvas canvas(pixels(list.canvas.width, scale), pixels(list.canvas.height, scale));
        foundation::trace("pixel buffer made");
        draw(canvas.surface(), list, scale, images);
        foundation::trace("drawn");
        std::string png;
        const bool encoded = canvas.encode(png);
        foundation::trace("PNG encoded");
        if (!encoded) {
            const cairo_status_t status = cairo_surface_status(canvas.surface());
            return foundation::Failure{std::string("cannot draw a PNG: ") + (status == CAIRO_STATUS_SUCCESS
                                                                                 ? "the encoder failed"
                                                                                 : cairo_status_to_string(status))};
        }
        return png;
    }

    foundation::Result<std::vector<ChangedPart>> encodeFrames(const std::vector<DisplayList>& lists, double scale,
                                                              const ImageFiles& images,
                                                              const std::string* firstEncoded) const override {
        std::vector<ChangedPart> frames;
        if (lists.empty()) return frames;
        const int width = pixels(lists.front().canvas.width, scale),
                  height = pixels(lists.front().canvas.height, scale);
        // The picture, each frame drawn over the one before where it changed: the thread's, kept
        // from one animation to the next of the same size (fresh pages cost more than clearing
        // them).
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
        cairo_surface_t* picture = kept.surface;
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS)
            return foundation::Failure{"no memory for the frames"};
        unsigned char* data = cairo_image_surface_get_data(picture);
        const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(picture));
        // The pixels of the area redrawn, as the frame before left them.
        thread_local std::vector<unsigned char> before;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (pixels(lists[i].canvas.width, scale) != width || pixels(lists[i].canvas.height, scale) != height) {
                return foundation::Failure{"the frames of an animation differ in size"};
            }
            // Where this frame may differ from the one before, in whole pixels: a pixel an
            // anti-aliased edge touches is inside. The first frame is drawn whole.
            std::array<int, 4> area{0, 0, width, height};
            if (i > 0) {
                if (const auto changed = areaChanged(lists[i - 1], lists[i]);
                    changed && std::isfinite(changed->minX()) && std::isfinite(changed->minY()) &&
                    std::isfinite(changed->maxX()) && std::isfinite(changed->maxY())) {
                    const double x0 = std::floor(changed->minX() * scale) - 1,
                                 y0 = std::floor(changed->minY() * scale) - 1;
                    const double x1 = std::ceil(changed->maxX() * scale) + 1,
                                 y1 = std::ceil(changed->maxY() * scale) + 1;
                    const int left = static_cast<int>(std::clamp(x0, 0.0, static_cast<double>(width)));
                    const int top = static_cast<int>(std::clamp(y0, 0.0, static_cast<double>(height)));
                    const int right = static_cast<int>(std::clamp(x1, 0.0, static_cast<double>(width)));
                    const int bottom = static_cast<int>(std::clamp(y1, 0.0, static_cast<double>(height)));
                    area = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
                }
            }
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
            if (area[2] > 0 && area[3] > 0) draw(picture, lists[i], scale, images, &area);
            cairo_surface_flush(picture);
            if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
                return foundation::Failure{std::string("cannot draw a frame: ") +
                                           cairo_status_to_string(cairo_surface_status(picture))};
            }
            std::array<int, 4> part = area;
            if (i > 0) {
                part = changedWithin(before.data(), rowBytes, data, stride, area);
                // Nothing changed: one pixel, as it was.
                if (part[2] == 0) part = {0, 0, 1, 1};
            }
            ChangedPart frame;
            frame.x = part[0];
            frame.y = part[1];
            if (i == 0 && firstEncoded != nullptr) {
                frame.png = *firstEncoded;
            } else if (!encodePart(picture, part[0], part[1], part[2], part[3], frame.png)) {
                return foundation::Failure{"cannot encode a frame"};
            }
            frames.push_back(std::move(frame));
        }
        return frames;
    }

    void drawInMemory(const DisplayList& list, double scale, const ImageFiles& images) const override {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(list.canvas.width, scale),
                                                              pixels(list.canvas.height, scale));
        draw(surface, list, scale, images);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }

    std::vector<DrawnText> textsDrawn(const DisplayList& list) const override {
        std::vector<DrawnText> out;
        for (const auto& c : list.commands) {
            if (c.kind == DrawCommand::Kind::text) out.push_back({c.rect, c.textRequest.text, linesOf(c)});
        }
        return out;
    }

    foundation::Result<ImageComparison> compareImages(const std::filesystem::path& expected,
                                                      const std::filesystem::path& actual, int tolerance,
                                                      const std::filesystem::path& diff,
                                                      const std::filesystem::path& sideBySide) const override {
        ImageComparison result;
        cairo_surface_t* a = cairo_image_surface_create_from_png(expected.c_str());
        cairo_surface_t* b = cairo_image_surface_create_from_png(actual.c_str());
        const auto release = [&] {
            cairo_surface_destroy(a);
            cairo_surface_destroy(b);
        };
        if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS || cairo_surface_status(b) != CAIRO_STATUS_SUCCESS) {
            const std::string unread =
                cairo_surface_status(a) != CAIRO_STATUS_SUCCESS ? expected.string() : actual.string();
            release();
            return foundation::Failure{"cannot read " + unread};
        }
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        const int w = cairo_image_surface_get_width(b), h = cairo_image_surface_get_height(b);
        result.sameSize = cairo_image_surface_get_width(a) == w && cairo_image_surface_get_height(a) == h &&
                          cairo_image_surface_get_format(a) == CAIRO_FORMAT_ARGB32 &&
                          cairo_image_surface_get_format(b) == CAIRO_FORMAT_ARGB32;
        // Every pixel compared, channel by channel; `mark` is called for each that differs by more
        // than the tolerance.
        const auto compare = [&](const std::function<void(int x, int y)>& mark) {
            const int strideA = cairo_image_surface_get_stride(a), strideB = cairo_image_surface_get_stride(b);
            const unsigned char* pa = cairo_image_surface_get_data(a);
            const unsigned char* pb = cairo_image_surface_get_data(b);
            for (int y = 0; y < h; ++y) {
                const auto* ra = reinterpret_cast<const std::uint32_t*>(pa + static_cast<std::ptrdiff_t>(y) * strideA);
                const auto* rb = reinterpret_cast<const std::uint32_t*>(pb + static_cast<std::ptrdiff_t>(y) * strideB);
                for (int x = 0; x < w; ++x) {
                    if (ra[x] == rb[x]) continue;
                    int largest = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        const int da = static_cast<int>((ra[x] >> shift) & 0xff);
                        const int db = static_cast<int>((rb[x] >> shift) & 0xff);
                        largest = std::max(largest, std::abs(da - db));
                    }
                    result.largestDifference = std::max(result.largestDifference, largest);
                    if (largest > tolerance) mark(x, y);
                }
            }
        };
        if (result.sameSize) compare([&](int, int) { ++result.differingPixels; });
        if (result.sameSize && result.differingPixels == 0) {
            release();
            return result;
        }
        // Only for a failure: the diff, the actual picture faded to a fifth with each differing
        // pixel red, and the three side by side.
        cairo_surface_t* marks = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(marks);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_surface(cr, b, 0, 0);
        cairo_paint_with_alpha(cr, 0.2);
        cairo_destroy(cr);
        cairo_surface_flush(marks);
        if (result.sameSize) {
            const int strideM = cairo_image_surface_get_stride(marks);
            unsigned char* pm = cairo_image_surface_get_data(marks);
            compare([&](int x, int y) {
                reinterpret_cast<std::uint32_t*>(pm + static_cast<std::ptrdiff_t>(y) * strideM)[x] = 0xffff0000u;
            });
            cairo_surface_mark_dirty(marks);
        }
        if (!diff.empty()) cairo_surface_write_to_png(marks, diff.c_str());
        if (!sideBySide.empty()) {
            const int wa = cairo_image_surface_get_width(a), ha = cairo_image_surface_get_height(a);
            const int gap = 8;
            cairo_surface_t* row =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wa + 2 * w + 2 * gap, std::max(ha, h));
            cairo_t* c = cairo_create(row);
            cairo_set_source_rgb(c, 0.5, 0.5, 0.5);
            cairo_paint(c);
            cairo_set_source_surface(c, a, 0, 0);
            cairo_paint(c);
            cairo_set_source_surface(c, b, wa + gap, 0);
            cairo_paint(c);
            cairo_set_source_surface(c, marks, wa + w + 2 * gap, 0);
            cairo_paint(c);
            cairo_destroy(c);
            cairo_surface_write_to_png(row, sideBySide.c_str());
            cairo_surface_destroy(row);
        }
        cairo_surface_destroy(marks);
        release();
        return result;
    }

private:
    PangoTextMeasurer text_;
    // Artwork is read once per file: widgets redraw the same images over and over.
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::optional<VectorArt>> art_;

    // Artwork drawn at one pixel size. Art in one colour (every template, and white or black art)
    // keeps only its coverage, a byte a pixel, and is painted in its colour; other art keeps its
    // colours. Every image is drawn through its raster, the first time too, so the same picture
    // always gives the same bytes.
    struct Raster {
        cairo_surface_t* surface = nullptr;
        std::optional<RGBA> color; // set: `surface` is coverage to paint in it
        int x = 0, y = 0;          // where it lies in the image's pixels
    };
    mutable std::map<std::tuple<std::string, int, int, bool>, Raster> rasters_;
    // Art of at least this many shapes is a texture, kept on disk (a grid of dots runs to hundreds).
    static constexpr std::size_t textureShapes = 128;
    const RasterCache rasterCache_{RasterCache::defaultFolder()};

    // Absent when the file is not artwork that can be drawn (said once, on standard error).
    const VectorArt* artLocked(const std::filesystem::path& file) const {
        auto it = art_.find(file.string());
        if (it == art_.end()) {
            auto art = loadVectorArt(file);
            std::optional<VectorArt> loaded;
            if (art) {
                loaded = std::move(art).value();
            } else {
                std::fprintf(stderr, "metronome-widgets: %s: %s\n", file.c_str(), art.error().c_str());
            }
            it = art_.emplace(file.string(), std::move(loaded)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    static int pixels(double points, double scale) {
        return static_cast<int>(std::clamp(std::ceil(points * scale), 1.0, 16384.0));
    }

    // Draws the list; with `area` (x, y, width, height in pixels), only the pixels inside it.
    void draw(cairo_surface_t* surface, const DisplayList& list, double scale, const ImageFiles& images,
              const std::array<int, 4>* area = nullptr) const {
        cairo_t* cr = cairo_create(surface);
        if (area != nullptr) {
            cairo_rectangle(cr, (*area)[0], (*area)[1], (*area)[2], (*area)[3]);
            cairo_clip(cr);
        }
        cairo_scale(cr, scale, scale);
        // The widget's own outline: a continuous rounded rectangle, or a circle.
        if (list.cornerRadius) {
            if (*list.cornerRadius < 0) {
                shapePath(cr, Shape::circle(), {{0, 0}, list.canvas});
            } else {
                roundedPath(cr, {{0, 0}, list.canvas}, *list.cornerRadius, true);
            }
            cairo_clip(cr);
        }
        if (list.backdrop) {
            source(cr, *list.backdrop);
            cairo_paint(cr);
        }
        const auto bounds = layerBounds(list.commands);
        for (std::size_t i = 0; i < list.commands.size(); ++i) {
            const DrawCommand& c = list.commands[i];
            if (c.kind == DrawCommand::Kind::pushLayer) {
                // The group is only as large as what it holds, not the whole canvas.
                cairo_save(cr);
                const Rect& r = bounds[i];
                cairo_rectangle(cr, r.minX(), r.minY(), r.size.width, r.size.height);
                cairo_clip(cr);
                cairo_push_group(cr);
            } else if (c.kind == DrawCommand::Kind::popLayer) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, c.opacity);
                cairo_restore(cr);
            } else {
                command(cr, c, images);
            }
        }
        cairo_destroy(cr);
        // What this picture's texts were set as, for the next process that draws them.
        text_.keep();
    }

    // For each layer's start, the area its drawing can reach: its commands' reach.
    static std::vector<Rect> layerBounds(const std::vector<DrawCommand>& commands) {
        std::vector<Rect> bounds(commands.size());
        std::vector<std::pair<std::size_t, std::optional<Rect>>> open;
        const auto add = [](std::optional<Rect>& into, const Rect& r) { into = into ? united(*into, r) : r; };
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const DrawCommand& c = commands[i];
            if (c.kind == DrawCommand::Kind::pushLayer) {
                open.emplace_back(i, std::nullopt);
                continue;
            }
            if (c.kind == DrawCommand::Kind::popLayer) {
                if (open.empty()) continue;
                const auto [start, area] = open.back();
                open.pop_back();
                bounds[start] = area.value_or(Rect{});
                if (area && !open.empty()) add(open.back().second, *area);
                continue;
            }
            if (open.empty()) continue;
            add(open.back().second, drawingReach(c));
        }
        return bounds;
    }

    void command(cairo_t* cr, const DrawCommand& c, const ImageFiles& images) const {
        switch (c.kind) {
        case DrawCommand::Kind::fill:
            source(cr, c.color);
            shapePath(cr, c.shape, c.rect);
            cairo_fill(cr);
            break;
        case DrawCommand::Kind::stroke:
            // Along the inside edge.
            source(cr, c.color);
            cairo_set_line_width(cr, c.lineWidth);
            shapePath(cr, c.shape, inset(c.rect, c.lineWidth / 2));
            cairo_stroke(cr);
            break;
        case DrawCommand::Kind::pushClip:
            cairo_save(cr);
            shapePath(cr, c.shape, c.rect);
            cairo_clip(cr);
            break;
        case DrawCommand::Kind::popClip: cairo_restore(cr); break;
        case DrawCommand::Kind::pushLayer:
        case DrawCommand::Kind::popLayer: break; // drawn by the loop, which knows the layer's area
        case DrawCommand::Kind::text: drawText(cr, c); break;
        case DrawCommand::Kind::image: drawImage(cr, c, images); break;
        case DrawCommand::Kind::gauge: drawGauge(cr, c); break;
        }
    }

    // The text is drawn as layout measured it: exactly the lines it counted (and the tree
    // reports), each set on its own at the scale it shrank to, whatever characters the text holds.
    // Each line is aligned in the frame on its own, the lines stand the font's leading apart, and
    // the block is centred in the frame's height.
    std::vector<std::string> linesOf(const DrawCommand& c) const { return text_.layout(c.textRequest).lineTexts; }

    void drawText(cairo_t* cr, const DrawCommand& c) const {
        const std::vector<std::string> lineTexts = linesOf(c);
        std::lock_guard lock(text_.mutex());
        const double box = c.textRequest.font.leading * c.textScale;
        const double step = box + c.textRequest.lineSpacing;
        const int lines = std::max(1, static_cast<int>(lineTexts.size()));
        const double height = lines * box + (lines - 1) * c.textRequest.lineSpacing;
        const double top = c.rect.minY() + (c.rect.size.height - height) / 2;
        cairo_save(cr);
        // Outside full colour a colour glyph (an emoji) is drawn in the text's colour by its
        // coverage, like every other glyph.
        if (c.grayscale > 0) {
            // The group is only as large as the text's box and what its glyphs may reach beyond.
            const double spill = c.textRequest.font.size * c.textScale;
            cairo_rectangle(cr, c.rect.minX() - spill, c.rect.minY() - spill, c.rect.size.width + 2 * spill,
                            c.rect.size.height + 2 * spill);
            cairo_clip(cr);
            cairo_push_group(cr);
        }
        source(cr, c.color);
        // Where a line of these logical extents starts, as its frame and alignment place it.
        const auto moveTo = [&](const PangoRectangle& logical, int index) {
            const double width = static_cast<double>(logical.width) / PANGO_SCALE;
            const double free = c.rect.size.width - width;
            const double x = c.rect.minX() - static_cast<double>(logical.x) / PANGO_SCALE +
                             (c.alignment == TextAlignment::center     ? free / 2
                              : c.alignment == TextAlignment::trailing ? free
                                                                       : 0);
            const double ascent = -static_cast<double>(logical.y) / PANGO_SCALE;
            const double natural = static_cast<double>(logical.height) / PANGO_SCALE;
            cairo_move_to(cr, x, top + index * step + (box - natural) / 2 + ascent);
        };
        // Lines drawn before, of one run in the family's own font, are drawn from their glyphs,
        // as Pango draws a run into an image (a target that keeps text gets Pango's own).
        const auto* drawn = text_.drawnLines(c.textRequest, c.textScale);
        if (drawn != nullptr && drawn->size() == lineTexts.size() &&
            !cairo_surface_has_show_text_glyphs(cairo_get_target(cr)) &&
            drawGlyphs(cr, text_.ownFont(c.textRequest, c.textScale), *drawn, moveTo)) {
            // drawn
        } else {
            std::vector<TextCache::DrawnLine> kept;
            bool known = true;
            int index = 0;
            for (const auto& text : lineTexts) {
                PangoLayout* layout = text_.makeLineLayout(c.textRequest, text, c.textScale);
                PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
                if (line != nullptr) {
                    PangoRectangle logical;
                    pango_layout_line_get_extents(line, nullptr, &logical);
                    moveTo(logical, index);
                    pango_cairo_show_layout_line(cr, line);
                }
                if (known) {
                    auto glyphs = text_.drawnLine(layout, c.textRequest, c.textScale);
                    known = glyphs.has_value();
                    if (glyphs) kept.push_back(std::move(*glyphs));
                }
                g_object_unref(layout);
                ++index;
            }
            if (known && !kept.empty()) text_.keepDrawnLines(c.textRequest, c.textScale, std::move(kept));
        }
        if (c.grayscale > 0) {
            cairo_pattern_t* coverage = cairo_pop_group(cr);
            source(cr, c.color);
            cairo_mask(cr, coverage);
            cairo_pattern_destroy(coverage);
        }
        cairo_restore(cr);
    }

    // Draws each line's glyphs in `font` where `moveTo` puts the line, exactly as Pango's renderer
    // draws a line of one run into an image: the run's glyphs from the current point, each at its
    // offsets, in one call; the current point is left where it was. False, drawing nothing, when
    // the font has no Cairo font.
    template <class MoveTo>
    static bool drawGlyphs(cairo_t* cr, PangoFont* font, const std::vector<TextCache::DrawnLine>& lines,
                           const MoveTo& moveTo) {
        cairo_scaled_font_t* scaled =
            font != nullptr ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
        if (scaled == nullptr || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) return false;
        std::vector<cairo_glyph_t> glyphs;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TextCache::DrawnLine& line = lines[i];
            moveTo(PangoRectangle{line.x, line.y, line.width, line.height}, static_cast<int>(i));
            double x0 = 0, y0 = 0;
            cairo_get_current_point(cr, &x0, &y0);
            const double baseX = x0 + static_cast<double>(line.startXOffset) / PANGO_SCALE;
            const double baseY = y0 + static_cast<double>(-static_cast<std::int64_t>(line.yOffset)) / PANGO_SCALE;
            glyphs.clear();
            std::int64_t position = 0;
            for (const auto& g : line.glyphs) {
                if (g.glyph != PANGO_GLYPH_EMPTY) {
                    const double cx = baseX + static_cast<double>(position + g.xOffset) / PANGO_SCALE;
                    const double cy = g.yOffset == 0 ? baseY : baseY + static_cast<double>(g.yOffset) / PANGO_SCALE;
                    glyphs.push_back({g.glyph, cx, cy});
                }
                position += g.width;
            }
            cairo_save(cr);
            cairo_set_scaled_font(cr, scaled);
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
            cairo_restore(cr);
            cairo_move_to(cr, x0, y0);
        }
        return true;
    }

    void drawImage(cairo_t* cr, const DrawCommand& c, const ImageFiles& images) const {
        const auto file = images ? images(c.image, c.systemSymbol) : std::nullopt;
        if (!file || c.rect.size.width <= 0 || c.rect.size.height <= 0) return;
        std::lock_guard lock(mutex_);
        if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
            drawVector(cr, c, *file);
            return;
        }
        double sx = 1, sy = 1;
        cairo_user_to_device_distance(cr, &sx, &sy);
        const int width = static_cast<int>(std::ceil(c.rect.size.width * std::fabs(sx)));
        const int height = static_cast<int>(std::ceil(c.rect.size.height * std::fabs(sy)));
        const Raster raster = rasterLocked(*file, width, height, c.templateRendering);
        if (raster.surface == nullptr) return;
        cairo_save(cr);
        cairo_translate(cr, c.rect.minX(), c.rect.minY());
        cairo_scale(cr, c.rect.size.width / width, c.rect.size.height / height);
        if (c.templateRendering || raster.color) {
            // Drawn in its colour, following its coverage.
            source(cr, c.templateRendering ? c.color : *raster.color);
            cairo_mask_surface(cr, raster.surface, raster.x, raster.y);
        } else {
            cairo_set_source_surface(cr, raster.surface, raster.x, raster.y);
            cairo_paint(cr);
        }
        cairo_restore(cr);
    }

    // Art in one colour is drawn straight into a surface of its coverage, a byte a pixel; other
    // art keeps its colours. Only the part of the picture the art can touch is kept (a texture of
    // dots in one corner needs no raster of the whole widget); it lies at `x`, `y`.
    Raster rasterLocked(const std::filesystem::path& file, int width, int height, bool coverageOnly) const {
        const auto key = std::make_tuple(file.string(), width, height, coverageOnly);
        if (const auto it = rasters_.find(key); it != rasters_.end()) return it->second;
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return {};
        // A texture of many shapes costs more to draw than to read: it comes from the cache of
        // earlier processes when it is there, without reading its art (the entry says where it
        // lies and in what colour it is painted), and goes into it when it is not.
        const auto bytes = fileBytes(file);
        const RasterKey cached{
            file.string(), bytes ? fnv1a64(bytes->data(), bytes->size()) : 0, bytes ? bytes->size() : 0, width, height,
            coverageOnly};
        if (const auto found = bytes ? rasterCache_.find(cached, imageSurface) : std::nullopt) {
            Raster raster{found->surface, std::nullopt, found->placement.x, found->placement.y};
            if (found->placement.color == RasterPlacement::Color::white) raster.color = RGBA{1, 1, 1, 1};
            if (found->placement.color == RasterPlacement::Color::black) raster.color = RGBA{0, 0, 0, 1};
            rasters_.emplace(key, raster);
            return raster;
        }
        const VectorArt* art = artLocked(file);
        if (art == nullptr) return {};
        const auto allIn = [&](double v) {
            return std::all_of(art->shapes.begin(), art->shapes.end(), [&](const VectorArt::Shape& shape) {
                return shape.red == v && shape.green == v && shape.blue == v;
            });
        };
        RasterPlacement placement;
        if (!coverageOnly) {
            if (allIn(1)) {
                placement.color = RasterPlacement::Color::white;
            } else if (allIn(0)) {
                placement.color = RasterPlacement::Color::black;
            }
        }
        Raster raster;
        if (placement.color == RasterPlacement::Color::white) raster.color = RGBA{1, 1, 1, 1};
        if (placement.color == RasterPlacement::Color::black) raster.color = RGBA{0, 0, 0, 1};
        placement.format = coverageOnly || raster.color ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
        // Each axis scaled on its own: the layout already chose the image's frame.
        cairo_matrix_t scaled;
        cairo_matrix_init_scale(&scaled, width / art->width, height / art->height);
        // The pixels the art can touch, with room for its soft edges and for the filter that
        // samples the raster when it is drawn.
        int x = 0, y = 0, right = width, bottom = height;
        {
            cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
            cairo_t* cr = cairo_create(probe);
            cairo_set_matrix(cr, &scaled);
            if (const auto bounds = vectorArtDeviceBounds(cr, *art)) {
                const auto clampTo = [](double v, int low, int high) {
                    return static_cast<int>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
                };
                x = clampTo(std::floor((*bounds)[0]) - 2, 0, width);
                y = clampTo(std::floor((*bounds)[1]) - 2, 0, height);
                right = clampTo(std::ceil((*bounds)[2]) + 2, x, width);
                bottom = clampTo(std::ceil((*bounds)[3]) + 2, y, height);
            }
            cairo_destroy(cr);
            cairo_surface_destroy(probe);
        }
        if (right <= x || bottom <= y) return {}; // nothing to draw
        placement.x = x;
        placement.y = y;
        placement.rasterWidth = right - x;
        placement.rasterHeight = bottom - y;
        raster.surface = imageSurface(placement.format, placement.rasterWidth, placement.rasterHeight);
        raster.x = x;
        raster.y = y;
        cairo_t* cr = cairo_create(raster.surface);
        // Moved by whole pixels, the art lands on the same pixels, with the same coverage.
        cairo_translate(cr, -x, -y);
        cairo_transform(cr, &scaled);
        drawVectorArt(cr, *art);
        cairo_destroy(cr);
        cairo_surface_flush(raster.surface);
        if (art->shapes.size() >= textureShapes) {
            rasterCache_.store({file.string(), art->sourceHash, art->sourceSize, width, height, coverageOnly},
                               placement, raster.surface);
        }
        rasters_.emplace(key, raster);
        return raster;
    }

    // Straight into the target, as vectors where the target keeps them (SVG, PDF).
    void drawVector(cairo_t* cr, const DrawCommand& c, const std::filesystem::path& file) const {
        const VectorArt* art = artLocked(file);
        if (art == nullptr) return;
        cairo_save(cr);
        cairo_rectangle(cr, c.rect.minX(), c.rect.minY(), c.rect.size.width, c.rect.size.height);
        cairo_clip(cr);
        if (c.templateRendering) cairo_push_group(cr);
        cairo_save(cr);
        cairo_translate(cr, c.rect.minX(), c.rect.minY());
        cairo_scale(cr, c.rect.size.width / art->width, c.rect.size.height / art->height);
        drawVectorArt(cr, *art);
        cairo_restore(cr);
        if (c.templateRendering) {
            cairo_pattern_t* mask = cairo_pop_group(cr);
            source(cr, c.color);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
        }
        cairo_restore(cr);
    }

    static void drawGauge(cairo_t* cr, const DrawCommand& c) {
        const GaugeRing ring = gaugeRing(c.rect);
        const double r = ring.radius, start = ring.start, sweep = ring.sweep;
        if (r <= 0) return;
        cairo_save(cr);
        cairo_set_line_width(cr, ring.lineWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgba(cr, c.color.red, c.color.green, c.color.blue, c.color.alpha * 0.3);
        cairo_new_sub_path(cr);
        cairo_arc(cr, ring.center.x, ring.center.y, r, start, start + sweep);
        cairo_stroke(cr);
        if (c.fraction > 0) {
            source(cr, c.color);
            cairo_new_sub_path(cr);
            cairo_arc(cr, ring.center.x, ring.center.y, r, start, start + sweep * c.fraction);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
};

} // namespace
} // namespace platform::ui::render

extern "C" platform::ui::RenderBackend* platformCreateRenderBackend() {
    return new platform::ui::render::CairoBackend();
}
