// Animated PNG: frames in order, each one's pixels as its PNG had them, every chunk well formed.

#include <array>

#include <gtest/gtest.h>

#include "platform/foundation/Error.h"
#include "platform/ui/AnimatedPNG.h"

using namespace platform::ui;

namespace {

std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void putBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xffu);
}

// The CRC-32 of PNG chunks, bit by bit: independent of the writer's table.
std::uint32_t slowCrc(std::string_view bytes) {
    std::uint32_t c = 0xffffffffu;
    for (const char byte : bytes) {
        c ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string chunk(std::string_view type, std::string_view data) {
    std::string out;
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    out.append(type);
    out.append(data);
    putBigEndian(out, slowCrc(std::string_view(out).substr(4)));
    return out;
}

// A PNG of `width` × 1 RGBA pixels whose pixel data is `pixels` (not decoded by the writer).
std::string tinyPNG(std::uint32_t width, std::string_view pixels) {
    std::string header;
    putBigEndian(header, width);
    putBigEndian(header, 1);
    header += "\x08\x06";
    header.append(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", pixels) + chunk("IEND", "");
}

struct ReadChunk {
    std::string type, data;
};

std::vector<ReadChunk> readChunks(std::string_view png) {
    std::vector<ReadChunk> out;
    for (std::size_t at = 8; at < png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string_view typed = png.substr(at + 4, 4 + length);
        EXPECT_EQ(slowCrc(typed), bigEndian(png, at + 8 + length)) << typed.substr(0, 4);
        out.push_back({std::string(typed.substr(0, 4)), std::string(typed.substr(4))});
        at += 12 + length;
    }
    return out;
}

} // namespace

TEST(AnimatedPNG, HoldsEachFrameInOrderWithItsDelay) {
    const std::string a = tinyPNG(2, "first"), b = tinyPNG(2, "second"), c = tinyPNG(1, "third");
    // The last changes only the second pixel.
    const std::string file = animatedPNG({{a, 7, 60}, {b, 7, 60}, {c, 1, 1, 1, 0}}, 0);
    ASSERT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::string order;
    std::vector<std::uint32_t> sequence;
    std::vector<std::string> pixels;
    std::vector<std::pair<int, int>> delays;
    std::vector<std::array<std::uint32_t, 4>> parts; // width, height, x, y
    const auto chunks = readChunks(file);
    for (const auto& ch : chunks) {
        order += ch.type + " ";
        if (ch.type == "fcTL") {
            ASSERT_EQ(ch.data.size(), 26u);
            sequence.push_back(bigEndian(ch.data, 0));
            parts.push_back(
                {bigEndian(ch.data, 4), bigEndian(ch.data, 8), bigEndian(ch.data, 12), bigEndian(ch.data, 16)});
            delays.emplace_back(static_cast<unsigned char>(ch.data[20]) << 8 | static_cast<unsigned char>(ch.data[21]),
                                static_cast<unsigned char>(ch.data[22]) << 8 | static_cast<unsigned char>(ch.data[23]));
            EXPECT_EQ(ch.data.substr(24), std::string(2, '\0')); // no disposal, the frame replaces
        } else if (ch.type == "fdAT") {
            sequence.push_back(bigEndian(ch.data, 0));
            pixels.push_back(ch.data.substr(4));
        } else if (ch.type == "IDAT") {
            pixels.push_back(ch.data);
        } else if (ch.type == "acTL") {
            EXPECT_EQ(bigEndian(ch.data, 0), 3u); // frames
            EXPECT_EQ(bigEndian(ch.data, 4), 0u); // plays: in a loop
        }
    }
    // The first frame is the picture a viewer without animation shows.
    EXPECT_EQ(order, "IHDR acTL fcTL IDAT fcTL fdAT fcTL fdAT IEND ");
    EXPECT_EQ(sequence, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pixels, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(delays, (std::vector<std::pair<int, int>>{{7, 60}, {7, 60}, {1, 1}}));
    EXPECT_EQ(parts, (std::vector<std::array<std::uint32_t, 4>>{{2, 1, 0, 0}, {2, 1, 0, 0}, {1, 1, 1, 0}}));
    // The end chunk's CRC is the one every PNG carries.
    EXPECT_EQ(bigEndian(file, file.size() - 4), 0xae426082u);
}

TEST(AnimatedPNG, RefusesWhatIsNotOneAnimation) {
    const std::string a = tinyPNG(2, "x"), wide = tinyPNG(3, "x"), narrow = tinyPNG(1, "x");
    std::string badCrc = a;
    badCrc[41] ^= 1; // inside the IDAT's data
    // The frames hold views: every picture is one of the strings above.
    const std::vector<std::vector<AnimationFrame>> cases = {
        {},
        {{a}, {"not a png"}},
        {{a}, {wide}},            // wider than the picture
        {{a}, {narrow, 0, 1, 2}}, // reaching past its right edge
        {{narrow, 0, 1, 1}},      // the first not the whole picture
        {{a}, {badCrc}},
        {{a}, {std::string_view(a).substr(0, a.size() - 12)}}, // no end
    };
    for (const auto& frames : cases) {
        EXPECT_THROW(animatedPNG(frames, 1), platform::foundation::Error) << frames.size();
    }
}
