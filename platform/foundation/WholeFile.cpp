/*
 * Replaces a file by way of a temporary neighbour; staying in the same directory lets the rename
 * swap it in without copying.
 */
#include "platform/foundation/WholeFile.h"

#include <fstream>
#include <system_error>

namespace platform::foundation {

bool writeWholeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path partial = file;
    partial += ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the stream's state before the
    // rename is decided.
    out.close();
    std::error_code renamed;
    if (out) std::filesystem::rename(partial, file, renamed);
    if (!out || renamed) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    return true;
}

} // namespace platform::foundation
