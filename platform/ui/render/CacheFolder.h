#pragma once

// What the renderer keeps on disk from one process to the next (rasters of costly artwork, how
// texts were set) lives in folders of the user's cache, one a kind, each entry a file of its own
// written whole or not at all. Entries are the renderer's own work, read back only when every part
// of what made them matches.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform::ui::render {

// The folder of one kind of entry: $XDG_CACHE_HOME/metronome-widgets/NAME, else
// ~/.cache/metronome-widgets/NAME; none when $VARIABLE is "off" or neither $XDG_CACHE_HOME nor
// $HOME is set.
[[nodiscard]] std::optional<std::filesystem::path> cacheFolder(const char* variable, const char* name);

// The file a loaded function lives in, with its size and time ("path size seconds.nanoseconds"),
// so that a rebuilt or upgraded library is another library; empty when it cannot be told.
std::string loadedFileIdentity(const void* function);

// A hash as an entry's name: 16 hexadecimal digits.
std::string hexName(std::uint64_t hash);

// Every byte of `size` read at `offset`, or false.
[[nodiscard]] bool readAll(int fd, void* into, std::size_t size, off_t offset);

// `parts`, one after the other, as `file` in `folder` (made, the user's alone, when missing),
// written beside it and then put in its place, so that no reader sees it half written; first the
// oldest files of the folder with the same extension go, so that with it there are at most
// `most`. A failure leaves no file, and is not an error: the next process does the work again.
void replaceEntry(const std::filesystem::path& folder, const std::filesystem::path& file,
                  std::initializer_list<std::string_view> parts, std::size_t most);

} // namespace platform::ui::render
