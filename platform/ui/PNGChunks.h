#pragma once

// The frame of a PNG file, written alike by both of the platform's PNG writers (the renderer's
// pictures, and the animations put together from them): the signature, then chunks, each with its
// length and CRC, numbers big-endian.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ui::png {

inline constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);

// The CRC-32 of ISO 3309 that a chunk carries over its type and data.
std::uint32_t crc32(std::string_view bytes);

void appendUint32(std::string& out, std::uint32_t value);

// A chunk: its data's length, its type (four letters), the data, and the CRC of type and data.
void appendChunk(std::string& out, std::string_view type, std::string_view data);

} // namespace platform::ui::png
