#include "platform/ui/render/PNGWriter.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include <libdeflate.h>

#include "platform/ui/PNGChunks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::ui::render {
namespace {

// libdeflate's fastest level: already smaller than Cairo's own writer's files; the next levels
// save a few per cent for twice the time.
constexpr int compressionLevel = 1;

// A premultiplied ARGB32 pixel (Cairo's native-endian word) as straight RGBA bytes, un-premultiplied
// exactly as Cairo does, so the pixels read back are the same.
void straightPixel(std::uint32_t pixel, unsigned char* rgba) {
    const unsigned alpha = pixel >> 24;
    unsigned channel[3] = {(pixel >> 16) & 0xffu, (pixel >> 8) & 0xffu, pixel & 0xffu};
    if (alpha != 0 && alpha != 255) {
        for (unsigned& c : channel) c = (c * 255 + alpha / 2) / alpha;
    }
    rgba[0] = static_cast<unsigned char>(channel[0]);
    rgba[1] = static_cast<unsigned char>(channel[1]);
    rgba[2] = static_cast<unsigned char>(channel[2]);
    rgba[3] = static_cast<unsigned char>(alpha);
}

} // namespace

// Last pixel first, so that a row made in place overwrites only what was read. Most pixels of a
// picture are opaque or clear, and those need no division: their colours only move, from B, G, R,
// A in memory to R, G, B, A; four at a time where all four are so.
void straightRow(const unsigned char* source, unsigned char* target, int width) {
    int x = width - 1;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        for (; x >= 0 && (x + 1) % 4 != 0; --x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
            straightPixel(pixel, target + 1 + static_cast<std::size_t>(x) * 4);
        }
        const __m128i clear = _mm_setzero_si128();
        const __m128i opaque = _mm_set1_epi32(255);
        const __m128i alphaAndGreen = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
        const __m128i low = _mm_set1_epi32(0xff);
        for (; x >= 3; x -= 4) {
            const std::size_t first = static_cast<std::size_t>(x - 3) * 4;
            // Read whole before any of it is written: the four's bytes may be overwritten.
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + first));
            const __m128i alpha = _mm_srli_epi32(pixels, 24);
            const __m128i plain = _mm_or_si128(_mm_cmpeq_epi32(alpha, clear), _mm_cmpeq_epi32(alpha, opaque));
            if (_mm_movemask_epi8(plain) == 0xffff) {
                const __m128i red = _mm_and_si128(_mm_srli_epi32(pixels, 16), low);
                const __m128i blue = _mm_slli_epi32(_mm_and_si128(pixels, low), 16);
                const __m128i rgba = _mm_or_si128(_mm_and_si128(pixels, alphaAndGreen), _mm_or_si128(red, blue));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 1 + first), rgba);
            } else {
                std::uint32_t four[4];
                std::memcpy(four, source + first, sizeof four);
                for (int i = 3; i >= 0; --i)
                    straightPixel(four[i], target + 1 + first + static_cast<std::size_t>(i) * 4);
            }
        }
    }
#endif
    for (; x >= 0; --x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
        straightPixel(pixel, target + 1 + static_cast<std::size_t>(x) * 4);
    }
    target[0] = 0; // no filter
}

std::optional<std::string> writePNG(const unsigned char* rows, int width, int height) {
    // One compressor for the life of the thread: making one costs more than using it.
    thread_local const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(compressionLevel), &libdeflate_free_compressor);
    if (!compressor) return std::nullopt;
    const std::size_t size = (static_cast<std::size_t>(width) * 4 + 1) * static_cast<std::size_t>(height);
    // Kept, and never cleared: only what the compressor writes of it is ever touched.
    thread_local std::unique_ptr<char[]> deflated;
    thread_local std::size_t capacity = 0;
    if (const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size); bound > capacity) {
        deflated.reset(new char[bound]);
        capacity = bound;
    }
    const std::size_t length = libdeflate_zlib_compress(compressor.get(), rows, size, deflated.get(), capacity);
    if (length == 0) return std::nullopt;
    std::string header;
    png::appendUint32(header, static_cast<std::uint32_t>(width));
    png::appendUint32(header, static_cast<std::uint32_t>(height));
    header += '\x08';       // bit depth
    header += '\x06';       // colour type: RGBA
    header.append(3, '\0'); // compression, filter method, no interlace
    std::string out(png::signature);
    constexpr std::size_t chunkFrame = 12; // a chunk's length, type and CRC
    out.reserve(out.size() + 3 * chunkFrame + header.size() + length);
    png::appendChunk(out, "IHDR", header);
    png::appendChunk(out, "IDAT", std::string_view(deflated.get(), length));
    png::appendChunk(out, "IEND", {});
    return out;
}

} // namespace platform::ui::render
