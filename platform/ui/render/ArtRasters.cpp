#include "platform/ui/render/ArtRasters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/render/CacheFolder.h"
#include "platform/ui/render/Surfaces.h"

namespace platform::ui::render {
namespace {

// Art of at least this many shapes is a texture, kept on disk (a grid of dots runs to hundreds).
constexpr std::size_t textureShapes = 128;

// A file's bytes, at most 4 MB of them (the artwork is a few kilobytes); none when it cannot be read.
[[nodiscard]] std::optional<std::string> fileBytes(const std::filesystem::path& file) {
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

std::optional<RGBA> paintedIn(RasterPlacement::Color color) {
    if (color == RasterPlacement::Color::white) return RGBA{1, 1, 1, 1};
    if (color == RasterPlacement::Color::black) return RGBA{0, 0, 0, 1};
    return std::nullopt;
}

// The pixels (x, y, right, bottom) of a `width` × `height` image that the art, drawn through
// `scaled`, can touch, with room for its soft edges and for the filter that samples the raster
// when it is drawn.
std::array<int, 4> reach(const VectorArt& art, const cairo_matrix_t& scaled, int width, int height) {
    std::array<int, 4> box{0, 0, width, height};
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(probe);
    cairo_set_matrix(cr, &scaled);
    if (const auto bounds = vectorArtDeviceBounds(cr, art)) {
        const auto clampTo = [](double v, int low, int high) {
            return static_cast<int>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
        };
        box[0] = clampTo(std::floor((*bounds)[0]) - 2, 0, width);
        box[1] = clampTo(std::floor((*bounds)[1]) - 2, 0, height);
        box[2] = clampTo(std::ceil((*bounds)[2]) + 2, box[0], width);
        box[3] = clampTo(std::ceil((*bounds)[3]) + 2, box[1], height);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(probe);
    return box;
}

} // namespace

ArtRasters::~ArtRasters() {
    for (auto& [key, raster] : rasters_) cairo_surface_destroy(raster.surface);
}

const VectorArt* ArtRasters::artLocked(const std::filesystem::path& file) {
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

ArtRasters::Raster ArtRasters::rasterLocked(const std::filesystem::path& file, int width, int height,
                                            bool coverageOnly) {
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
    if (const auto found = bytes ? diskCache_.find(cached, imageSurface) : std::nullopt) {
        const Raster raster{found->surface, paintedIn(found->placement.color), found->placement.x, found->placement.y};
        rasters_.emplace(key, raster);
        return raster;
    }
    const Raster raster = drawn(file, width, height, coverageOnly);
    if (raster.surface != nullptr) rasters_.emplace(key, raster);
    return raster;
}

// The art drawn afresh (and kept on disk when it is a texture).
ArtRasters::Raster ArtRasters::drawn(const std::filesystem::path& file, int width, int height, bool coverageOnly) {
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
    raster.color = paintedIn(placement.color);
    placement.format = coverageOnly || raster.color ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
    // Each axis scaled on its own: the layout already chose the image's frame.
    cairo_matrix_t scaled;
    cairo_matrix_init_scale(&scaled, width / art->width, height / art->height);
    const auto [x, y, right, bottom] = reach(*art, scaled, width, height);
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
        diskCache_.store({file.string(), art->sourceHash, art->sourceSize, width, height, coverageOnly}, placement,
                         raster.surface);
    }
    return raster;
}

} // namespace platform::ui::render
