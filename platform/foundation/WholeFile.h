#pragma once

#include <filesystem>
#include <string_view>

namespace platform::foundation {

// Writes `bytes` into `file` whole or not at all: written beside it (FILE.partial), then renamed
// over it, so that a failure leaves the file that was there. False when it cannot be written.
[[nodiscard]] bool writeWholeFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace platform::foundation
