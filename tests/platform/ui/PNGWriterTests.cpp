#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include "platform/ui/PNGChunks.h"
#include "platform/ui/render/PNGWriter.h"
#include "tests/PngPixels.h"

namespace {

using platform::ui::render::straightRow;
using platform::ui::render::writePNG;

// Premultiplied ARGB32 pixels as a picture holds them: runs of opaque and clear pixels (what most
// of a widget is), and pixels of every alpha (its anti-aliased edges), each channel at most its
// alpha.
std::vector<std::uint32_t> picture(int width, int height, unsigned seed) {
    std::mt19937 engine(seed);
    const auto random = [&engine] { return static_cast<unsigned>(engine()); };
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const unsigned kind = random() % 4;
        const unsigned alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
        const auto channel = [&] { return alpha == 0 ? 0u : random() % (alpha + 1); };
        pixels[i] = alpha << 24 | channel() << 16 | channel() << 8 | channel();
        // Long runs of one kind, so that whole fours of plain pixels occur.
        if (kind < 2) {
            for (unsigned run = random() % 12; run > 0 && i + 1 < pixels.size(); --run, ++i) pixels[i + 1] = pixels[i];
        }
    }
    return pixels;
}

// Widths around every multiple of four (whole fours and what is left over), and a widget's.
constexpr int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 1014};

TEST(PNGWriter, ReadsBackAsThePixelsItWasMadeFrom) {
    for (const int width : widths) {
        const int height = 5;
        const auto pixels = picture(width, height, static_cast<unsigned>(width));
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 + 1;
        std::vector<unsigned char> rows(rowBytes * height);
        for (int y = 0; y < height; ++y) {
            straightRow(reinterpret_cast<const unsigned char*>(pixels.data() + static_cast<std::size_t>(y) * width),
                        rows.data() + static_cast<std::size_t>(y) * rowBytes, width);
        }
        const auto png = writePNG(rows.data(), width, height);
        ASSERT_TRUE(png) << width;
        int w = 0, h = 0;
        EXPECT_EQ(pngPixels(*png, w, h), pixels) << "width " << width;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
}

TEST(PNGWriter, MakesTheSameRowsInPlaceAsApart) {
    for (const int width : widths) {
        const int height = 7;
        const auto pixels = picture(width, height, 1000u + static_cast<unsigned>(width));
        const std::size_t stride = static_cast<std::size_t>(width) * 4, rowBytes = stride + 1;
        // As a canvas lays them out: the pixels' rows, then a byte a row for the rows to grow into.
        std::vector<unsigned char> inPlace(stride * height + height);
        std::memcpy(inPlace.data(), pixels.data(), stride * height);
        for (int y = height - 1; y >= 0; --y) {
            straightRow(inPlace.data() + static_cast<std::size_t>(y) * stride,
                        inPlace.data() + static_cast<std::size_t>(y) * rowBytes, width);
        }
        std::vector<unsigned char> apart(rowBytes * height);
        for (int y = 0; y < height; ++y) {
            straightRow(reinterpret_cast<const unsigned char*>(pixels.data()) + static_cast<std::size_t>(y) * stride,
                        apart.data() + static_cast<std::size_t>(y) * rowBytes, width);
        }
        EXPECT_EQ(inPlace, apart) << "width " << width;
    }
}

TEST(PNGWriter, GivesOpaqueAndClearPixelsTheirOwnColours) {
    // B, G, R, A in memory; the PNG's rows are a filter byte, then R, G, B, A.
    const std::uint32_t pixels[] = {0xff102030u, 0x00000000u, 0xff000000u, 0xffffffffu, 0x80404040u};
    unsigned char row[1 + sizeof pixels];
    straightRow(reinterpret_cast<const unsigned char*>(pixels), row, 5);
    const unsigned char expected[] = {0, 0x10, 0x20, 0x30, 0xff, 0,    0,    0,    0,    0,   0,
                                      0, 0xff, 0xff, 0xff, 0xff, 0xff, 0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(std::vector<unsigned char>(row, row + sizeof row), std::vector<unsigned char>(expected, expected + 21));
}

// The chunks' CRC, summed eight bytes a step, is the one zlib and libdeflate sum, whatever the
// length: every remainder after the whole steps, and a chunk of a picture's size.
TEST(PNGChunks, SumTheCRCOfZlib) {
    std::mt19937 engine(7);
    std::string bytes(40000, '\0');
    for (char& c : bytes) c = static_cast<char>(engine());
    for (const std::size_t length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 23, 24, 25, 4099, 40000}) {
        const std::string_view part = std::string_view(bytes).substr(0, length);
        EXPECT_EQ(platform::ui::png::crc32(part), libdeflate_crc32(0, part.data(), part.size())) << length;
    }
}

} // namespace
