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
    renderer_ = std::string("cairo ") + cairo_version_string() + " " + module;
}

std::filesystem::path RasterCache::fileFor(const RasterKey& key) const {
    // One entry for each art and place: a changed art or renderer replaces its own.
    const std::string place = key.art + "\n" + std::to_string(key.format) + " " + std::to_string(key.width) + " " +
                              std::to_string(key.height) + " " + std::to_string(key.x) + " " + std::to_string(key.y) +
                              " " + std::to_string(key.rasterWidth) + " " + std::to_string(key.rasterHeight);
    return *folder_ / (hexName(fnv1a64(place.data(), place.size())) + ".raster");
}

namespace {

// The header that starts an entry for `key`: every part of the key, and the renderer.
std::string headerOf(const RasterKey& key, const std::string& renderer, int stride) {
    std::string header = "metronome-widgets raster 1\n" + renderer + "\n" + key.art + "\n" + hexName(key.artHash) +
                         " " + std::to_string(key.artSize) + " " + std::to_string(key.format) + " " +
                         std::to_string(key.width) + " " + std::to_string(key.height) + " " + std::to_string(key.x) +
                         " " + std::to_string(key.y) + " " + std::to_string(key.rasterWidth) + " " +
                         std::to_string(key.rasterHeight) + " " + std::to_string(stride) + "\n";
    return header;
}

} // namespace

bool RasterCache::find(const RasterKey& key, cairo_surface_t* into) const {
    if (!folder_ || cairo_surface_status(into) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(into) != key.format || cairo_image_surface_get_width(into) != key.rasterWidth ||
        cairo_image_surface_get_height(into) != key.rasterHeight) {
        return false;
    }
    const int stride = cairo_image_surface_get_stride(into);
    const std::string expected = headerOf(key, renderer_, stride);
    if (expected.size() > headerSize) return false;
    const std::size_t pixels = static_cast<std::size_t>(stride) * static_cast<std::size_t>(key.rasterHeight);

    const int fd = open(fileFor(key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool found = false;
    struct stat status {};
    std::string header(headerSize, '\0');
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) == headerSize + pixels &&
        readAll(fd, header.data(), headerSize, 0) && header.compare(0, expected.size(), expected) == 0 &&
        header.find_first_not_of('\0', expected.size()) == std::string::npos) {
        cairo_surface_flush(into);
        unsigned char* data = cairo_image_surface_get_data(into);
        found = readAll(fd, data, pixels, static_cast<off_t>(headerSize));
        if (!found) std::memset(data, 0, pixels); // as it came
        cairo_surface_mark_dirty(into);
    }
    close(fd);
    return found;
}

void RasterCache::store(const RasterKey& key, cairo_surface_t* surface) const {
    if (!folder_ || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(surface) != key.format ||
        cairo_image_surface_get_width(surface) != key.rasterWidth ||
        cairo_image_surface_get_height(surface) != key.rasterHeight) {
        return;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    std::string header = headerOf(key, renderer_, stride);
    if (header.size() > headerSize) return;
    header.resize(headerSize, '\0');

    cairo_surface_flush(surface);
    const std::size_t pixels = static_cast<std::size_t>(stride) * static_cast<std::size_t>(key.rasterHeight);
    replaceEntry(
        *folder_, fileFor(key),
        {header, std::string_view(reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)), pixels)},
        mostEntries);
}

} // namespace platform::ui::render
