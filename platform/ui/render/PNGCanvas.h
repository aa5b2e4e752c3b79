#pragma once

// Pictures drawn for PNG files, and the pixels of a drawn surface as one (through PNGWriter.h).

#include <optional>
#include <string>

#include <cairo.h>

namespace platform::ui::render {

// Pixels drawn for a PNG: an ARGB32 image surface over a buffer one byte a row longer than the
// surface needs, so that the PNG's rows (a filter byte, then straight RGBA) can be made in place.
class PNGCanvas {
public:
    PNGCanvas(int width, int height);
    ~PNGCanvas();
    PNGCanvas(const PNGCanvas&) = delete;
    PNGCanvas& operator=(const PNGCanvas&) = delete;

    cairo_surface_t* surface() const { return surface_; }

    // The picture as PNG: 8-bit RGBA, every row unfiltered (our pictures are flat fills with
    // anti-aliased edges, which compress best so), deflated by libdeflate: several times faster
    // than zlib behind Cairo's own writer, and smaller. Colours are un-premultiplied exactly as
    // Cairo does, so the pixels read back are the same. The surface's pixels are used up. Absent
    // when the surface or the encoder failed.
    [[nodiscard]] std::optional<std::string> encode();

private:
    int width_, height_, stride_;
    unsigned char* buffer_;
    cairo_surface_t* surface_;
};

// The rectangle x, y, width × height of a flushed ARGB32 surface's pixels as a PNG, encoded as
// PNGCanvas::encode does but leaving the pixels as they are; absent when it cannot be.
[[nodiscard]] std::optional<std::string> surfacePartPNG(cairo_surface_t* surface, int x, int y, int width, int height);

} // namespace platform::ui::render
