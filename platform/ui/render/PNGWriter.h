#pragma once

// Pictures as PNG files: rows made from a Cairo image surface's pixels, then deflated by
// libdeflate in one go (several times faster than zlib behind Cairo's own writer, and smaller).

#include <optional>
#include <string>

namespace platform::ui::render {

// A row of `width` premultiplied ARGB32 pixels (Cairo's native-endian words) as a PNG row: no
// filter, then straight RGBA, un-premultiplied exactly as Cairo does, so the pixels read back are
// the same. `target` (4 × `width` + 1 bytes) may start at or after `source` in the same buffer:
// a picture's rows can be made in place, last row first.
void straightRow(const unsigned char* source, unsigned char* target, int width);

// PNG rows (see straightRow) of a `width` × `height` picture deflated with the thread's
// compressor into a whole PNG: 8-bit RGBA, no interlace. Absent when it cannot be.
[[nodiscard]] std::optional<std::string> writePNG(const unsigned char* rows, int width, int height);

} // namespace platform::ui::render
