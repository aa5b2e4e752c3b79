/*
 * Decodes a PNG held in memory through Cairo's stream reader and copies the pixels into a vector
 * without row padding.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

// A PNG's pixels as Cairo reads them (premultiplied ARGB), row by row; none (and a size of 0 × 0)
// when it does not read.
inline std::vector<std::uint32_t> pngPixels(const std::string& png, int& width, int& height) {
    // The read position lives here between callbacks, as Cairo asks for the bytes in pieces.
    struct Reader {
        std::string_view bytes;
        std::size_t at = 0;
    } reader{png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto& r = *static_cast<Reader*>(closure);
            // The position never passes the end, so the unsigned subtraction cannot wrap; a
            // truncated PNG ends in a read error.
            if (r.bytes.size() - r.at < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r.bytes.data() + r.at, length);
            r.at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    std::vector<std::uint32_t> out;
    width = height = 0;
    // Cairo reports failure through the surface's status, not a null pointer.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            // Rows are stride bytes apart, which may exceed four times the width.
            const unsigned char* row = cairo_image_surface_get_data(surface) + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
                out.push_back(pixel);
            }
        }
    }
    cairo_surface_destroy(surface);
    return out;
}
