/*
 * Joins finished PNGs into an APNG without decoding a pixel: every frame is split into its chunks
 * and its compressed data is copied into new wrappers. The first frame supplies the header and the
 * chunks before its pixels, and its data stays in IDAT. Later frames give only their size and
 * their IDAT contents, rewrapped as fdAT. A bad frame throws partway, and the string built so far
 * goes with it.
 */
#include "platform/ui/AnimatedPNG.h"

#include "platform/foundation/Error.h"
#include "platform/ui/PNGChunks.h"

namespace platform::ui {
namespace {

using png::appendChunk;
using png::appendUint32;
using png::crc32;
using png::signature;

void appendUint16(std::string& out, std::uint16_t value) {
    out += static_cast<char>((value >> 8) & 0xffu);
    out += static_cast<char>(value & 0xffu);
}

// Big-endian, as PNG stores numbers: 00 00 01 2C gives 300. The cast keeps bytes from 0x80 up from
// being sign-extended where char is signed. The caller makes sure that four bytes remain.
std::uint32_t readUint32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Chunk {
    std::string_view type, data;
};

// The chunks of a PNG, checked for their frame (length and CRC).
std::vector<Chunk> chunksOf(std::string_view png, std::size_t frame) {
    const auto bad = [&](const std::string& why) {
        return foundation::Error::invalid("frames", "frame " + std::to_string(frame) + " is not a PNG: " + why);
    };
    if (png.substr(0, signature.size()) != signature) throw bad("no PNG signature");
    std::vector<Chunk> chunks;
    std::size_t at = signature.size();
    while (at < png.size()) {
        // Length, type and CRC take 12 bytes even around empty data. Knowing that they are there
        // keeps the subtraction below from wrapping, so a huge declared length is refused instead
        // of overflowing a sum.
        if (png.size() - at < 12) throw bad("a chunk is cut short");
        const std::uint32_t length = readUint32(png, at);
        if (length > png.size() - at - 12) throw bad("a chunk is cut short");
        const std::string_view typed = png.substr(at + 4, 4 + length);
        if (crc32(typed) != readUint32(png, at + 8 + length)) throw bad("a chunk's CRC is wrong");
        chunks.push_back({typed.substr(0, 4), typed.substr(4)});
        at += 12 + length;
        if (chunks.back().type == "IEND") break;
    }
    if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13) {
        throw bad("it does not start with its header");
    }
    if (chunks.back().type != "IEND") throw bad("it has no end");
    return chunks;
}

} // namespace

std::string animatedPNG(const std::vector<AnimationFrame>& frames, std::uint32_t plays) {
    if (frames.empty()) throw foundation::Error::invalid("frames", "an animation needs a frame");
    if (frames.size() > 0x7fffffffu / 2) throw foundation::Error::invalid("frames", "too many frames");
    std::string out(signature);
    std::uint32_t sequence = 0;
    // Views the first frame's own bytes, not the chunk list, so it outlives the loop pass that
    // sets it.
    std::string_view header;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const auto chunks = chunksOf(frames[index].png, index);
        if (index == 0) {
            header = chunks.front().data;
            appendChunk(out, "IHDR", header);
            std::string control;
            appendUint32(control, static_cast<std::uint32_t>(frames.size()));
            appendUint32(control, plays);
            appendChunk(out, "acTL", control);
            // What comes before the pixels (a palette, a colour profile) belongs to the whole file.
            for (const auto& chunk : chunks) {
                if (chunk.type == "IDAT") break;
                if (chunk.type != "IHDR") appendChunk(out, chunk.type, chunk.data);
            }
        }
        const std::string_view own = chunks.front().data;
        const auto where = [&](const char* what) {
            return foundation::Error::invalid("frames", "frame " + std::to_string(index) + " " + what);
        };
        // Past width and height, the header's last five bytes must match, interlacing included,
        // because the file has a single IHDR by which every frame's data is decoded.
        if (own.substr(8) != header.substr(8)) throw where("differs from the first in bit depth or colour");
        // 64 bits wide, so that adding an offset near the 32-bit limit cannot wrap round and pass
        // the bounds check.
        const std::uint64_t width = readUint32(own, 0), height = readUint32(own, 4);
        const AnimationFrame& frame = frames[index];
        if (index == 0 && (frame.x != 0 || frame.y != 0)) throw where("must be the whole picture");
        if (frame.x + width > readUint32(header, 0) || frame.y + height > readUint32(header, 4)) {
            throw where("reaches outside the picture");
        }
        std::string control;
        // fcTL and fdAT share one numbering without gaps, in file order. With two IDAT chunks in
        // each frame, the first frame's fcTL is 0 and its IDATs take no number; the second frame
        // has fcTL 1 and fdAT 2 and 3.
        appendUint32(control, sequence++);
        control.append(own.substr(0, 8)); // the part's width and height
        appendUint32(control, frame.x);
        appendUint32(control, frame.y);
        appendUint16(control, frame.delayNumerator);
        appendUint16(control, frame.delayDenominator);
        control += '\0'; // dispose: none
        control += '\0'; // blend: source (the frame replaces what was there)
        appendChunk(out, "fcTL", control);
        for (const auto& chunk : chunks) {
            if (chunk.type != "IDAT") continue;
            if (index == 0) {
                appendChunk(out, "IDAT", chunk.data);
            } else {
                std::string data;
                appendUint32(data, sequence++);
                data.append(chunk.data);
                appendChunk(out, "fdAT", data);
            }
        }
    }
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace platform::ui
