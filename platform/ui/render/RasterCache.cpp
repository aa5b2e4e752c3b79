/*
 * Each raster becomes one entry: a 4096-byte text header followed by the raw rows of pixels. The
 * entry's name is hashed from the renderer, art name, image size and mode, while the art's hash
 * and byte count stand only in the header. A changed art therefore reaches its old entry, fails
 * the comparison in find, and is overwritten by the next store. Both directions build the head
 * with headOf, and placementLine and readPlacement must agree on the order of their fields. With
 * no folder set, find and store do nothing.
 */
#include "platform/ui/render/RasterCache.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/render/CacheFolder.h"
#include "platform/ui/render/VectorArt.h"

namespace platform::ui::render {
namespace {

// The pixels start here: the header before them is one page, padded with zeros.
constexpr std::size_t headerSize = 4096;

} // namespace

std::optional<std::filesystem::path> RasterCache::defaultFolder() {
    return cacheFolder("METRONOME_RASTER_CACHE", "rasters");
}

RasterCache::RasterCache(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {
    if (!folder_) return;
    // This module's own file: a rebuilt renderer is another renderer.
    const std::string module = loadedFileIdentity(reinterpret_cast<const void*>(&RasterCache::defaultFolder));
    // Without knowing which build drew an entry, none can be trusted.
    if (module.empty()) folder_.reset();
    // The version is that of the Cairo library loaded at run time, so running with another one
    // also misses the kept entries.
    renderer_ = std::string("cairo ") + cairo_version_string() + " " + module;
}

// Needs folder_ to be set, which find and store check first. Two keys whose hashes collide share a
// name, but the head inside tells them apart, so the cost is a redraw and not a wrong picture.
std::filesystem::path RasterCache::fileFor(const RasterKey& key) const {
    // One entry for each art, image and renderer: a changed art replaces its own, and builds side
    // by side (a work tree and another, the installed programs) keep their own rather than replace
    // each other's at every picture.
    const std::string place = renderer_ + "\n" + key.art + "\n" + std::to_string(key.width) + " " +
                              std::to_string(key.height) + " " + (key.coverageOnly ? "coverage" : "colours");
    return *folder_ / (hexName(fnv1a64(place.data(), place.size())) + ".raster");
}

namespace {

// The lines that start an entry for `key`: every part of the key, and the renderer.
std::string headOf(const RasterKey& key, const std::string& renderer) {
    // find compares this text byte for byte, so changing a word or the order here turns all kept
    // entries into misses.
    return "metronome-widgets raster 2\n" + renderer + "\n" + key.art + "\n" + hexName(key.artHash) + " " +
           std::to_string(key.artSize) + " " + std::to_string(key.width) + " " + std::to_string(key.height) + " " +
           (key.coverageOnly ? "coverage" : "colours") + "\n";
}

// The line after it: where the raster lies, and the rows' stride.
std::string placementLine(const RasterPlacement& p, int stride) {
    // A black A8 raster of 30 × 10 at (5, 7) gives "2 2 5 7 30 10 32": format, colour, origin,
    // size, stride.
    return std::to_string(p.format) + " " + std::to_string(static_cast<int>(p.color)) + " " + std::to_string(p.x) +
           " " + std::to_string(p.y) + " " + std::to_string(p.rasterWidth) + " " + std::to_string(p.rasterHeight) +
           " " + std::to_string(stride) + "\n";
}

// A placement line as placementLine writes it, within an image of `width` × `height`, with the
// stride Cairo gives its format and width; else none.
[[nodiscard]] std::optional<std::pair<RasterPlacement, int>> readPlacement(std::string_view line, int width,
                                                                           int height) {
    int values[7];
    std::size_t at = 0;
    for (int& v : values) {
        const std::size_t end = line.find_first_of(" \n", at);
        // At most nine digits, so the largest value, 999999999, fits an int without overflow.
        if (end == std::string_view::npos || end == at || end - at > 9) return std::nullopt;
        v = 0;
        for (std::size_t i = at; i < end; ++i) {
            if (line[i] < '0' || line[i] > '9') return std::nullopt;
            v = v * 10 + (line[i] - '0');
        }
        at = end + 1;
        // The newline must follow the seventh number and no earlier one; a space there, or a line
        // that ends early, is refused.
        if ((&v == &values[6]) != (line[end] == '\n')) return std::nullopt;
    }
    if (at != line.size()) return std::nullopt;
    RasterPlacement p;
    if (values[0] != CAIRO_FORMAT_A8 && values[0] != CAIRO_FORMAT_ARGB32) return std::nullopt;
    // Relies on black being the last enumerator; a colour added after it would be refused until
    // this bound moves.
    if (values[1] > static_cast<int>(RasterPlacement::Color::black)) return std::nullopt;
    p.format = static_cast<cairo_format_t>(values[0]);
    p.color = static_cast<RasterPlacement::Color>(values[1]);
    p.x = values[2];
    p.y = values[3];
    p.rasterWidth = values[4];
    p.rasterHeight = values[5];
    // In an image 100 wide, a raster 30 wide may start at 70 at most. A raster wider than the
    // image makes the right side negative, which x, read from digits alone, never is.
    if (p.rasterWidth <= 0 || p.rasterHeight <= 0 || p.x > width - p.rasterWidth || p.y > height - p.rasterHeight)
        return std::nullopt;
    // Cairo pads rows to four bytes: an A8 row of 30 pixels has a stride of 32.
    if (values[6] != cairo_format_stride_for_width(p.format, p.rasterWidth)) return std::nullopt;
    return std::pair{p, values[6]};
}

} // namespace

std::optional<RasterCache::Found>
RasterCache::find(const RasterKey& key, const std::function<cairo_surface_t*(cairo_format_t, int, int)>& make) const {
    if (!folder_ || key.width <= 0 || key.height <= 0) return std::nullopt;
    const std::string head = headOf(key, renderer_);
    // store refuses such a head too, so there can be no entry to look for.
    if (head.size() > headerSize) return std::nullopt;
    const int fd = open(fileFor(key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<Found> found;
    struct stat status {};
    std::string header(headerSize, '\0');
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && readAll(fd, header.data(), headerSize, 0) &&
        header.compare(0, head.size(), head) == 0) {
        const std::size_t end = header.find('\n', head.size());
        const auto placed = end == std::string::npos
                                ? std::nullopt
                                : readPlacement(std::string_view(header).substr(head.size(), end + 1 - head.size()),
                                                key.width, key.height);
        const std::size_t pixels =
            placed ? static_cast<std::size_t>(placed->second) * static_cast<std::size_t>(placed->first.rasterHeight)
                   : 0;
        // The rest of the header must be zeros and the file exactly as long as its placement
        // implies: 10 rows of stride 32 make 4096 + 320 = 4416 bytes. A cut or overlong entry is a
        // miss.
        if (placed && header.find_first_not_of('\0', end + 1) == std::string::npos &&
            static_cast<std::uint64_t>(status.st_size) == headerSize + pixels) {
            cairo_surface_t* surface =
                make(placed->first.format, placed->first.rasterWidth, placed->first.rasterHeight);
            // The rows are read in one block, so a surface with another stride would show them
            // skewed.
            if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                cairo_image_surface_get_stride(surface) == placed->second) {
                cairo_surface_flush(surface);
                if (readAll(fd, cairo_image_surface_get_data(surface), pixels, static_cast<off_t>(headerSize))) {
                    // Cairo has to be told that its pixels were changed directly.
                    cairo_surface_mark_dirty(surface);
                    found = Found{surface, placed->first};
                }
            }
            // The caller owns the surface only on success; after any failure it is released here.
            if (!found) cairo_surface_destroy(surface);
        }
    }
    close(fd);
    return found;
}

void RasterCache::store(const RasterKey& key, const RasterPlacement& placement, cairo_surface_t* surface) const {
    // The header is written from the placement but the pixels come from the surface, so the two
    // must agree in format and size.
    if (!folder_ || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(surface) != placement.format ||
        cairo_image_surface_get_width(surface) != placement.rasterWidth ||
        cairo_image_surface_get_height(surface) != placement.rasterHeight) {
        return;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    std::string header = headOf(key, renderer_) + placementLine(placement, stride);
    if (header.size() > headerSize) return;
    // Zeros up to the full page put the pixels at the fixed offset where find reads them.
    header.resize(headerSize, '\0');

    cairo_surface_flush(surface);
    const std::size_t pixels = static_cast<std::size_t>(stride) * static_cast<std::size_t>(placement.rasterHeight);
    // The second piece points into the surface's own memory, so the surface must stay alive and
    // unchanged until this returns.
    replaceEntry(
        *folder_, fileFor(key),
        {header, std::string_view(reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)), pixels)},
        mostEntries);
}

} // namespace platform::ui::render
