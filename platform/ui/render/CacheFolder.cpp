/*
 * Finds the cache folders, names their entries, and reads and replaces those entries with plain
 * POSIX calls. The work meets in replaceEntry: it makes the folder, has makeRoom clear old
 * entries, sends each part through writeAll to a partial file, and renames that file into place.
 * Failures come back as an empty optional, an empty string or false, and replaceEntry simply
 * returns, so callers go on without the cache.
 */
#include "platform/ui/render/CacheFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ui::render {
namespace {

// write may take fewer bytes than asked, so the loop goes on from where it stopped: 60 of 100
// taken leaves 40 to write from byte 60.
[[nodiscard]] bool writeAll(int fd, const void* from, std::size_t size) {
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

// Removes the oldest entries but `coming`, so that with it there are at most `most`.
void makeRoom(const std::filesystem::path& folder, const std::filesystem::path& coming, std::size_t most) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The entry to be replaced adds nothing to the count, and files of another extension, such
        // as ".partial", are left alone.
        if (it->path() == coming || it->path().extension() != coming.extension()) continue;
        std::error_code timeError;
        const auto time = it->last_write_time(timeError);
        if (!timeError) entries.emplace_back(time, it->path());
    }
    if (entries.size() < most) return;
    // The oldest go: what is used again and again was written lately.
    std::sort(entries.begin(), entries.end());
    // One place is left for the coming entry: with 10 others and `most` 8, i runs over 0, 1 and 2,
    // and 7 stay.
    for (std::size_t i = 0; i + most <= entries.size(); ++i) std::filesystem::remove(entries[i].second, ec);
}

} // namespace

std::optional<std::filesystem::path> cacheFolder(const char* variable, const char* name) {
    if (const char* setting = std::getenv(variable); setting != nullptr && std::string_view(setting) == "off") {
        return std::nullopt;
    }
    std::filesystem::path base;
    // A relative or empty value does not count as set and falls through to $HOME.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = std::filesystem::path(home) / ".cache";
    } else {
        return std::nullopt;
    }
    return base / "metronome-widgets" / name;
}

std::string loadedFileIdentity(const void* function) {
    Dl_info info{};
    struct stat status {};
    if (dladdr(function, &info) == 0 || info.dli_fname == nullptr || stat(info.dli_fname, &status) != 0) return {};
    return std::string(info.dli_fname) + " " + std::to_string(status.st_size) + " " +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

std::string hexName(std::uint64_t hash) {
    // Sixteen digits and the closing null; 255 becomes 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool readAll(int fd, void* into, std::size_t size, off_t offset) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = pread(fd, at, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, which is a failure too.
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

void replaceEntry(const std::filesystem::path& folder, const std::filesystem::path& file,
                  std::initializer_list<std::string_view> parts, std::size_t most) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder.parent_path(), ec);
        // The cache is the user's alone.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
    makeRoom(folder, file, most);
    std::filesystem::path partial = file;
    partial += "." + std::to_string(getpid()) + ".partial";
    // The process id keeps processes apart, and O_EXCL refuses a partial file that already exists.
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    bool written = true;
    for (const std::string_view part : parts) written = written && writeAll(fd, part.data(), part.size());
    // close can report a late write error, so its result counts before the rename.
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(partial.c_str(), file.c_str()) != 0) unlink(partial.c_str());
}

} // namespace platform::ui::render
