#pragma once

// Rasters of costly artwork (a widget's texture of hundreds of dots) kept on disk from one
// process to the next: a cold render reads the pixels it drew last time instead of drawing them
// again, and without reading the art: an entry holds everything its pixels were made from (the
// art's bytes, the image's size, Cairo's version and this module's build) and where they lie, so a
// changed file, size or renderer never finds a stale picture; a missing, unreadable or foreign
// entry is drawn afresh and written again. The pixels read back are the bytes that were drawn, so every picture is the
// same with the cache as without it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <cairo.h>

namespace platform::ui::render {

// What decides a raster's pixels: the art and the image it fills.
struct RasterKey {
    std::string art;           // the art's file, as given
    std::uint64_t artHash = 0; // of its bytes
    std::uint64_t artSize = 0; // their count
    int width = 0, height = 0; // the whole image the art fills, in pixels
    bool coverageOnly = false; // drawn as coverage, whatever its colours
};

// What the drawing made of it: the raster's format, the colour it is painted in when it is
// coverage of art in one colour, and the part of the image it covers.
struct RasterPlacement {
    enum class Color { own, white, black };
    cairo_format_t format = CAIRO_FORMAT_A8;
    Color color = Color::own;
    int x = 0, y = 0;                      // the part kept: its origin...
    int rasterWidth = 0, rasterHeight = 0; // ...and size
    bool operator==(const RasterPlacement&) const = default;
};

class RasterCache {
public:
    // The cache's folder: $XDG_CACHE_HOME/metronome-widgets/rasters, else
    // ~/.cache/metronome-widgets/rasters; none when $METRONOME_RASTER_CACHE is "off" or neither
    // $XDG_CACHE_HOME nor $HOME is set.
    [[nodiscard]] static std::optional<std::filesystem::path> defaultFolder();

    explicit RasterCache(std::optional<std::filesystem::path> folder);

    // The raster kept for the key, with where it lies: its pixels read into a clear image surface
    // of the kept format and size that `make` makes (the caller owns it); none when there is no
    // entry that matches the key in every part. The art itself is not read.
    struct Found {
        cairo_surface_t* surface = nullptr;
        RasterPlacement placement;
    };
    [[nodiscard]] std::optional<Found>
    find(const RasterKey& key, const std::function<cairo_surface_t*(cairo_format_t, int, int)>& make) const;
    // Keeps the surface's pixels, placed as `placement` says, for the key, replacing what was kept
    // for the same art and image. A failure leaves no entry, and is not an error: the next process
    // draws again.
    void store(const RasterKey& key, const RasterPlacement& placement, cairo_surface_t* surface) const;

    // Entries kept at most: a picture at a size of its own (`render --size`) makes another, and
    // the cache must not grow without end. (A widget's textures at every device, family and
    // scale are far fewer.)
    static constexpr std::size_t mostEntries = 64;

private:
    std::filesystem::path fileFor(const RasterKey& key) const;

    std::optional<std::filesystem::path> folder_;
    // This renderer: Cairo's version and the module's own file (its size and time), so that a
    // rebuilt module never reads what an older one drew.
    std::string renderer_;
};

} // namespace platform::ui::render
