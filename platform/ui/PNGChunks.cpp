#include "platform/ui/PNGChunks.h"

#include <array>
#include <cstddef>

namespace platform::ui::png {

// Eight bytes a step (slicing-by-8): a picture's deflated pixels are most of what is summed, and
// a byte at a time would cost a noticeable part of encoding it.
std::uint32_t crc32(std::string_view bytes) {
    static const auto tables = [] {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // t[k][n]: the CRC of byte n followed by k zero bytes.
        for (std::size_t k = 1; k < t.size(); ++k) {
            for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xffu];
        }
        return t;
    }();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    std::uint32_t c = 0xffffffffu;
    for (; left >= 8; left -= 8, p += 8) {
        const std::uint32_t low =
            c ^ (p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        c = tables[7][low & 0xffu] ^ tables[6][(low >> 8) & 0xffu] ^ tables[5][(low >> 16) & 0xffu] ^
            tables[4][low >> 24] ^ tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
    }
    for (; left > 0; --left, ++p) c = tables[0][(c ^ *p) & 0xffu] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void appendUint32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xffu);
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
    appendUint32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type);
    out.append(data);
    appendUint32(out, crc32(std::string_view(out).substr(start)));
}

} // namespace platform::ui::png
