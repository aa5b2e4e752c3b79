#pragma once

// The artwork images are drawn from: each file read once (widgets redraw the same images over and
// over), and drawn once per pixel size into a raster that every later picture paints from. Art in
// one colour (every template, and white or black art) keeps only its coverage, a byte a pixel,
// and is painted in its colour; other art keeps its colours. Every image is drawn through its
// raster, the first time too, so the same picture always gives the same bytes. A texture of many
// shapes goes through the disk cache of earlier processes too (RasterCache.h).

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include <cairo.h>

#include "platform/ui/Style.h"
#include "platform/ui/render/RasterCache.h"
#include "platform/ui/render/VectorArt.h"

namespace platform::ui::render {

class ArtRasters {
public:
    // The art at one pixel size, as it is painted.
    struct Raster {
        cairo_surface_t* surface = nullptr; // null: nothing to draw; kept by the rasters
        std::optional<RGBA> color;          // set: `surface` is coverage to paint in it
        int x = 0, y = 0;                   // where it lies in the image's pixels
    };

    ArtRasters() = default;
    ~ArtRasters();
    ArtRasters(const ArtRasters&) = delete;
    ArtRasters& operator=(const ArtRasters&) = delete;

    // Held by whoever reads art or paints a raster: pictures are drawn on several threads.
    std::mutex& mutex() { return mutex_; }

    // With the mutex held. The art of `file`; null when it is not artwork that can be drawn (said
    // once, on standard error).
    [[nodiscard]] const VectorArt* artLocked(const std::filesystem::path& file);
    // With the mutex held. The art of `file` filling a `width` × `height` image; only the part the
    // art can touch is kept (a texture of dots in one corner needs no raster of the whole widget).
    [[nodiscard]] Raster rasterLocked(const std::filesystem::path& file, int width, int height, bool coverageOnly);

private:
    std::mutex mutex_;
    std::map<std::string, std::optional<VectorArt>> art_;
    std::map<std::tuple<std::string, int, int, bool>, Raster> rasters_;
    const RasterCache diskCache_{RasterCache::defaultFolder()};

    Raster drawn(const std::filesystem::path& file, int width, int height, bool coverageOnly);
};

} // namespace platform::ui::render
