#pragma once

// Rasters of costly artwork (a widget's texture of hundreds of dots) kept on disk from one
// process to the next: a cold render reads the pixels it drew last time instead of drawing them
// again. An entry holds everything its pixels were made from (the art's bytes, the raster's size
// and placement, Cairo's version and this module's build), so a changed file, size or renderer
// never finds a stale picture; a missing, unreadable or foreign entry is drawn afresh and
// written again. The pixels read back are the bytes that were drawn, so every picture is the
// same with the cache as without it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <cairo.h>

namespace platform::ui::render {

// What decides a raster's pixels.
struct RasterKey {
    std::string art;           // the art's file, as given
    std::uint64_t artHash = 0; // of its bytes
    std::uint64_t artSize = 0; // their count
    cairo_format_t format = CAIRO_FORMAT_A8;
    int width = 0, height = 0;             // the whole image the art fills, in pixels
    int x = 0, y = 0;                      // the part kept: its origin...
    int rasterWidth = 0, rasterHeight = 0; // ...and size
};

class RasterCache {
public:
    // The cache's folder: $XDG_CACHE_HOME/metronome-widgets/rasters, else
    // ~/.cache/metronome-widgets/rasters; none when $METRONOME_RASTER_CACHE is "off" or neither
    // $XDG_CACHE_HOME nor $HOME is set.
    static std::optional<std::filesystem::path> defaultFolder();

    explicit RasterCache(std::optional<std::filesystem::path> folder);

    // Reads the entry's pixels into `into`, a clear image surface of the key's format and raster
    // size; false, leaving it clear, when there is none that matches the key in every part.
    bool find(const RasterKey& key, cairo_surface_t* into) const;
    // Keeps the surface's pixels for the key, replacing what was kept for the same art and
    // place. A failure leaves no entry, and is not an error: the next process draws again.
    void store(const RasterKey& key, cairo_surface_t* surface) const;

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
