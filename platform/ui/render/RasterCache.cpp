/*
 * Keeps the pixels of Cairo image surfaces as files, each a text header padded to one page with
 * the raw rows behind it. A lookup rebuilds the header it would have written for the key, compares
 * it with the file's first page and copies the pixels only on a match. A save writes that header
 * and the rows to a temporary file and renames it into place, after the oldest entries have made
 * room. Both depend on the folder and the renderer's identity, which the constructor sets; without
 * a folder a lookup finds nothing and a save does nothing.
 */
#include "platform/ui/render/RasterCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/render/VectorArt.h"

namespace platform::ui::render {
namespace {

// The pixels start here: the header before them is one page, padded with zeros.
constexpr std::size_t headerSize = 4096;

// Sixteen digits whatever the value, so 255 gives 00000000000000ff; the seventeenth char holds the
// terminator.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Every byte of `size` read at `offset`, or false.
bool readAll(int fd, void* into, std::size_t size, off_t offset) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = pread(fd, at, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that the file ended before `size` bytes came, which fails just as an error
        // does.
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Writes at the descriptor's own position, so two calls in a row put the pixels directly behind
// the header. On false some bytes may already be in the file, which is why store then unlinks it.
bool writeAll(int fd, const void* from, std::size_t size) {
    const auto* at = static_cast<const char*>(from);
    while (size > 0) {
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// This module's file, by its size and time: a rebuilt renderer is another renderer.
std::string moduleIdentity() {
    Dl_info info{};
    struct stat status {};
    // dladdr names the loaded file that contains this very function, be it the program or a shared
    // library. An empty result makes the constructor turn the cache off.
    if (dladdr(reinterpret_cast<void*>(&moduleIdentity), &info) == 0 || info.dli_fname == nullptr ||
        stat(info.dli_fname, &status) != 0) {
        return {};
    }
    return std::string(info.dli_fname) + " " + std::to_string(status.st_size) + " " +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

} // namespace

std::optional<std::filesystem::path> RasterCache::defaultFolder() {
    if (const char* setting = std::getenv("METRONOME_RASTER_CACHE");
        setting != nullptr && std::string_view(setting) == "off") {
        return std::nullopt;
    }
    std::filesystem::path base;
    // A relative path counts as unset, and HOME is tried next. With XDG_CACHE_HOME=/var/c the
    // folder is /var/c/metronome-widgets/rasters.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = std::filesystem::path(home) / ".cache";
    } else {
        return std::nullopt;
    }
    return base / "metronome-widgets" / "rasters";
}

RasterCache::RasterCache(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {
    if (!folder_) return;
    const std::string module = moduleIdentity();
    // Without knowing which build drew an entry, none can be trusted.
    if (module.empty()) folder_.reset();
    renderer_ = std::string("cairo ") + cairo_version_string() + " " + module;
}

// Needs a folder, which find and store check first. The name leaves out the art's hash and the
// renderer; they stand in the header. Two places whose names collide share one file, and the
// header, which spells out the whole key, keeps one from being read as the other.
std::filesystem::path RasterCache::fileFor(const RasterKey& key) const {
    // One entry for each art and place: a changed art or renderer replaces its own.
    const std::string place = key.art + "\n" + std::to_string(key.format) + " " + std::to_string(key.width) + " " +
                              std::to_string(key.height) + " " + std::to_string(key.x) + " " + std::to_string(key.y) +
                              " " + std::to_string(key.rasterWidth) + " " + std::to_string(key.rasterHeight);
    return *folder_ / (hex(fnv1a64(place.data(), place.size())) + ".raster");
}

namespace {

// The header that starts an entry for `key`: every part of the key, and the renderer.
std::string headerOf(const RasterKey& key, const std::string& renderer, int stride) {
    // find and store must build the same text, byte for byte. The stride belongs to it because the
    // rows are stored with their padding.
    std::string header = "metronome-widgets raster 1\n" + renderer + "\n" + key.art + "\n" + hex(key.artHash) + " " +
                         std::to_string(key.artSize) + " " + std::to_string(key.format) + " " +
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
    // store gives up at the same limit, so no such entry can exist; a very long art path can reach
    // it.
    if (expected.size() > headerSize) return false;
    const std::size_t pixels = static_cast<std::size_t>(stride) * static_cast<std::size_t>(key.rasterHeight);

    const int fd = open(fileFor(key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool found = false;
    struct stat status {};
    std::string header(headerSize, '\0');
    // The length must be exact: 100 rows of stride 400 make 4096 + 40000 = 44096 bytes. The zeros
    // behind the header are checked too, so a longer header that merely begins with the expected
    // text does not match.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) == headerSize + pixels &&
        readAll(fd, header.data(), headerSize, 0) && header.compare(0, expected.size(), expected) == 0 &&
        header.find_first_not_of('\0', expected.size()) == std::string::npos) {
        // Cairo asks for a flush before its pixels are touched directly and for mark_dirty
        // afterwards, or it may go on with what it held before.
        cairo_surface_flush(into);
        unsigned char* data = cairo_image_surface_get_data(into);
        found = readAll(fd, data, pixels, static_cast<off_t>(headerSize));
        if (!found) std::memset(data, 0, pixels); // as it came
        cairo_surface_mark_dirty(into);
    }
    close(fd);
    return found;
}

void RasterCache::makeRoom(const std::filesystem::path& coming) const {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(*folder_, ec), end; !ec && it != end; it.increment(ec)) {
        // The coming entry is not counted, since store replaces its file rather than adding one.
        // Partial files end in another extension and are passed over.
        if (it->path() == coming || it->path().extension() != ".raster") continue;
        std::error_code timeError;
        const auto time = it->last_write_time(timeError);
        if (!timeError) entries.emplace_back(time, it->path());
    }
    if (entries.size() < mostEntries) return;
    // The oldest go: what is drawn again and again was written lately.
    std::sort(entries.begin(), entries.end());
    // Leaves room for one more: with 64 entries just the oldest goes, with 66 the oldest three go
    // and 63 stay.
    for (std::size_t i = 0; i + mostEntries <= entries.size(); ++i) std::filesystem::remove(entries[i].second, ec);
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

    std::error_code ec;
    if (!std::filesystem::is_directory(*folder_, ec)) {
        // The parents get the usual permissions and the last folder alone gets 0700. EEXIST covers
        // another process that made it in the meantime.
        std::filesystem::create_directories(folder_->parent_path(), ec);
        // The cache is the user's alone.
        if (mkdir(folder_->c_str(), 0700) != 0 && errno != EEXIST) return;
    }
    const std::filesystem::path file = fileFor(key);
    makeRoom(file);
    // The process id keeps two processes from writing to one partial file. The rename then swaps
    // the finished file in at once, so a reader opens the old entry or the new one, not half of
    // either.
    std::filesystem::path partial = file;
    partial += "." + std::to_string(getpid()) + ".partial";
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    cairo_surface_flush(surface);
    const std::size_t pixels = static_cast<std::size_t>(stride) * static_cast<std::size_t>(key.rasterHeight);
    const bool written =
        writeAll(fd, header.data(), header.size()) && writeAll(fd, cairo_image_surface_get_data(surface), pixels);
    // close can report a write error that write did not, so its result counts as well.
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(partial.c_str(), file.c_str()) != 0) unlink(partial.c_str());
}

} // namespace platform::ui::render
