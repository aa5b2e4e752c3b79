#pragma once

// The project's SVG artwork, read by a loader for exactly the few elements it is drawn with
// (svg, g, rect, circle, path; fills only) and replayed with Cairo. Reading a whole SVG
// library (an XML parser, image loaders and their data behind it) to draw five small pictures
// cost a picture more memory than everything else together. Anything outside the subset is
// refused with the reason, never drawn approximately.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "platform/foundation/Result.h"

namespace platform::ui::render {

struct VectorArt {
    // The size it is drawn at by default, in points: its width and height, else its viewBox's.
    double width = 0, height = 0;
    // The user space the shapes are in.
    double viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;

    struct Segment {
        enum Kind { move, line, curve, close } kind = move;
        double points[6] = {};
    };
    struct Circle {
        double cx = 0, cy = 0, r = 0;
    };
    struct Shape {
        // The element's transforms, outermost first, applied as each element applies its own.
        std::vector<cairo_matrix_t> transforms;
        std::vector<Segment> path; // empty for a circle
        double red = 0, green = 0, blue = 0, alpha = 1;
        bool evenOdd = false;
        std::optional<Circle> circle; // set for a circle, whose path is made as it is drawn
    };
    std::vector<Shape> shapes;

    // The file's bytes, as loadVectorArt read them: their count and hash (see RasterCache.h).
    std::uint64_t sourceSize = 0, sourceHash = 0;
};

// FNV-1a, 64 bits: a file's identity in the raster cache, not a defence against forgery (the
// cache is the user's own folder).
std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t hash = 14695981039346656037ULL);

// Fails, saying why, when the text is not SVG of the subset.
foundation::Result<VectorArt> parseVectorArt(std::string_view svg);
foundation::Result<VectorArt> loadVectorArt(const std::filesystem::path& file);

// Where drawing the art would put its points on the target: the smallest rectangle (minX, minY,
// maxX, maxY) of device space holding every point and control point of its paths, so every
// pixel it can touch (but for the soft edge of one pixel around). Absent for art with nothing
// to fill.
[[nodiscard]] std::optional<std::array<double, 4>> vectorArtDeviceBounds(cairo_t* cr, const VectorArt& art);

// Draws the art filling the rectangle (0, 0, width, height) of the current user space. Into an
// image, a grid of equal dots (a widget's background texture) whose spacing falls on whole
// pixels is drawn as one dot repeated, with the same pixels as drawing each.
void drawVectorArt(cairo_t* cr, const VectorArt& art);

} // namespace platform::ui::render
