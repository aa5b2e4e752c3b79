// The Cairo backend: one switch over the display list's commands. What is not drawing has files
// of its own: the pictures' PNGs (PNGCanvas.h, PNGWriter.h), an animation's frames
// (AnimationFrames.h), the artwork's rasters (ArtRasters.h) and the comparison of two pictures
// (ImageComparison.h).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/foundation/Trace.h"
#include "platform/foundation/WholeFile.h"
#include "platform/ui/RenderBackend.h"
#include "platform/ui/render/AnimationFrames.h"
#include "platform/ui/render/ArtRasters.h"
#include "platform/ui/render/ImageComparison.h"
#include "platform/ui/render/PNGCanvas.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Surfaces.h"
#include "platform/ui/render/TextCache.h"
#include "platform/ui/render/VectorArt.h"

namespace platform::ui::render {
namespace {

// Continuous ("squircle") corners as the platform draws them: a corner reaches 1.52866 radii
// along each edge and is made of two curves joined by a short line, close to a superellipse.
void continuousCorner(cairo_t* cr, double cx, double cy, double r, double sx, double sy, bool forward) {
    // The top-right corner with the corner at the origin, x measured leftwards, y downwards.
    static const double p[11][2] = {{1.52866483, 0},          {1.08849323, 0},          {0.86840689, 0},
                                    {0.66993427, 0.06549600}, {0.63149399, 0.07491100}, {0.37282392, 0.16905899},
                                    {0.16906013, 0.37282401}, {0.07491176, 0.63149399}, {0, 0.86840701},
                                    {0, 1.08849299},          {0, 1.52866483}};
    // The table's points are turned into place around the corner (cx, cy): sx is 1 for a right
    // corner and -1 for a left one, sy is 1 for a top corner and -1 for a bottom one. With cx 100,
    // r 10 and sx 1, point 0 lies at x = 100 - 15.29 = 84.71, on the horizontal edge; point 10
    // lies on the vertical edge.
    double x[11], y[11];
    for (int i = 0; i < 11; ++i) {
        x[i] = cx - sx * p[i][0] * r;
        y[i] = cy + sy * p[i][1] * r;
    }
    const auto curve = [&](int a, int b, int c) { cairo_curve_to(cr, x[a], y[a], x[b], y[b], x[c], y[c]); };
    // Forward runs from the horizontal edge to the vertical one, backward the other way through
    // the same points in reverse. A clockwise outline needs both, because each mirrored corner is
    // entered from the other kind of edge.
    if (forward) {
        cairo_line_to(cr, x[0], y[0]);
        curve(1, 2, 3);
        cairo_line_to(cr, x[4], y[4]);
        curve(5, 6, 7);
        curve(8, 9, 10);
    } else {
        cairo_line_to(cr, x[10], y[10]);
        curve(9, 8, 7);
        curve(6, 5, 4);
        cairo_line_to(cr, x[3], y[3]);
        curve(2, 1, 0);
    }
}

void roundedPath(cairo_t* cr, Rect rect, double radius, bool continuous) {
    const double x = rect.minX(), y = rect.minY(), w = rect.size.width, h = rect.size.height;
    const double limit = std::min(w, h) / 2;
    // Corners wider than half the shorter side would overlap: a 100 × 40 rectangle asked for
    // radius 30 gets 20.
    radius = std::clamp(radius, 0.0, limit);
    cairo_new_sub_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Two corners share each edge, so a continuous corner must fit in half the shorter side. For
    // 100 × 40 that half is 20: radius 13 reaches 19.87 and stays continuous, radius 14 would
    // reach 21.40 and gets circular arcs instead.
    if (!continuous || radius * 1.52866483 > limit) {
        // Angles grow clockwise because y points down, so -π/2 is the top. cairo_arc first draws a
        // line from the current point to its start, which gives the straight edges between the
        // four corners.
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        return;
    }
    // The path starts exactly where the top left corner will end, so closing it adds no visible
    // segment.
    cairo_move_to(cr, x + 1.52866483 * radius, y);
    continuousCorner(cr, x + w, y, radius, 1, 1, true);       // top right
    continuousCorner(cr, x + w, y + h, radius, 1, -1, false); // bottom right
    continuousCorner(cr, x, y + h, radius, -1, -1, true);     // bottom left
    continuousCorner(cr, x, y, radius, -1, 1, false);         // top left
    cairo_close_path(cr);
}

// Adds the shape to the current path and paints nothing; the caller's fill, stroke or clip uses
// the path up. Each shape begins a sub-path of its own, so it does not join what the path held
// before.
void shapePath(cairo_t* cr, const Shape& shape, Rect rect) {
    switch (shape.kind) {
    case Shape::Kind::rectangle:
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.size.width, rect.size.height);
        break;
    case Shape::Kind::roundedRectangle: roundedPath(cr, rect, shape.cornerRadius, shape.continuous); break;
    // At this radius a continuous corner could not fit, so the ends are plain half circles.
    case Shape::Kind::capsule: roundedPath(cr, rect, std::min(rect.size.width, rect.size.height) / 2, false); break;
    case Shape::Kind::circle: {
        const double r = std::min(rect.size.width, rect.size.height) / 2;
        // Without a new sub-path the arc would be joined by a line to the current point. Drawn
        // text can leave one behind, because cairo_restore does not bring the path back.
        cairo_new_sub_path(cr);
        cairo_arc(cr, rect.midX(), rect.midY(), std::max(0.0, r), 0, 2 * M_PI);
        break;
    }
    }
}

// The size stops at zero: a rectangle 10 wide, inset by 6, becomes 0 wide and not -2. roundedPath
// relies on this, as its clamp needs an upper limit that is not negative.
Rect inset(Rect r, double by) {
    return {{r.origin.x + by, r.origin.y + by},
            {std::max(0.0, r.size.width - 2 * by), std::max(0.0, r.size.height - 2 * by)}};
}

void source(cairo_t* cr, const RGBA& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// Whole or not at all: a failure leaves the file that was there.
foundation::Result<void> writeFile(const std::filesystem::path& file, const std::string& bytes) {
    if (foundation::writeWholeFile(file, bytes)) return {};
    return foundation::Failure{"cannot write " + file.string()};
}

// Every output format goes through draw(), which walks the display list once per picture. The
// methods are const, yet they share two stores, the text measurer and the artwork's rasters, and
// take the mutex of each while using what it holds. Layout measures with the same text_ that
// drawText sets its lines with, which is what keeps the two in agreement.
class CairoBackend final : public RenderBackend {
public:
    const TextMeasurer& textMeasurer() const override { return text_; }

    std::optional<Size> svgSize(const std::filesystem::path& file) const override {
        // artLocked needs the mutex, and the size is copied out before the lock is released, so no
        // pointer to the art leaves this method.
        std::lock_guard lock(artwork_.mutex());
        const VectorArt* art = artwork_.artLocked(file);
        if (art == nullptr) return std::nullopt;
        return Size{art->width, art->height};
    }

    foundation::Result<void> write(const DisplayList& list, double scale, const std::filesystem::path& file,
                                   const ImageFiles& images) const override {
        // The comparison is exact: ".PNG" is refused like an unknown ending.
        const std::string extension = file.extension().string();
        const double w = list.canvas.width, h = list.canvas.height;
        // WIDGET_PNG_WRITER=cairo writes with Cairo's own writer, to compare the two.
        const char* writer = std::getenv("WIDGET_PNG_WRITER");
        const bool cairoWriter = writer != nullptr && std::string_view(writer) == "cairo";
        if (extension == ".png" && !cairoWriter) {
            // The PNG is complete in memory before the file is touched, so a drawing or encoding
            // failure writes nothing.
            auto png = encodePNG(list, scale, images);
            if (!png) return foundation::Failure{png.error()};
            auto written = writeFile(file, *png);
            foundation::trace("written");
            return written;
        }
        // Written beside the file and renamed into place: a failure leaves the file that was there.
        std::filesystem::path partial = file;
        partial += ".partial";
        cairo_surface_t* surface = nullptr;
        if (extension == ".png") {
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(w, scale), pixels(h, scale));
        } else if (extension == ".svg") {
            // SVG and PDF surfaces write to the partial file themselves, while the PNG branch
            // writes its pixels out after drawing. Sizes here are the canvas times the scale, not
            // rounded to pixels.
            surface = cairo_svg_surface_create(partial.c_str(), w * scale, h * scale);
        } else if (extension == ".pdf") {
            surface = cairo_pdf_surface_create(partial.c_str(), w * scale, h * scale);
        } else {
            return foundation::Failure{"the output must end in .png, .svg or .pdf"};
        }
        draw(surface, list, scale, images);
        cairo_status_t status = cairo_surface_status(surface);
        if (status == CAIRO_STATUS_SUCCESS && extension == ".png")
            status = cairo_surface_write_to_png(surface, partial.c_str());
        // Finishing writes out what is left of an SVG or PDF, so its status is asked again
        // afterwards; an error found before is kept. The rename must wait for this, or an
        // incomplete file could replace a good one.
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        std::error_code renamed;
        if (status == CAIRO_STATUS_SUCCESS) std::filesystem::rename(partial, file, renamed);
        if (status != CAIRO_STATUS_SUCCESS || renamed) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            // Cairo's reason is added when Cairo failed; a failed rename reports the file alone.
            return foundation::Failure{
                "cannot write " + file.string() +
                (status != CAIRO_STATUS_SUCCESS ? std::string(": ") + cairo_status_to_string(status) : "")};
        }
        return {};
    }

    foundation::Result<std::string> encodePNG(const DisplayList& list, double scale,
                                              const ImageFiles& images) const override {
        PNGCanvas canvas(pixels(list.canvas.width, scale), pixels(list.canvas.height, scale));
        foundation::trace("pixel buffer made");
        draw(canvas.surface(), list, scale, images);
        foundation::trace("drawn");
        auto png = canvas.encode();
        foundation::trace("PNG encoded");
        if (!png) {
            // The surface may be in order although encoding failed, so the two causes are told
            // apart for the message.
            const cairo_status_t status = cairo_surface_status(canvas.surface());
            return foundation::Failure{std::string("cannot draw a PNG: ") + (status == CAIRO_STATUS_SUCCESS
                                                                                 ? "the encoder failed"
                                                                                 : cairo_status_to_string(status))};
        }
        return std::move(*png);
    }

    foundation::Result<std::vector<ChangedPart>> encodeFrames(const std::vector<DisplayList>& lists, double scale,
                                                              const ImageFiles& images,
                                                              const std::string* firstEncoded) const override {
        // The frame code chooses the surface, the list and the area; the callback draws the list
        // with everything outside that area clipped away.
        return render::encodeFrames(lists, scale, firstEncoded,
                                    [&](cairo_surface_t* picture, const DisplayList& list,
                                        const std::array<int, 4>& area) { draw(picture, list, scale, images, &area); });
    }

    // The picture itself is thrown away. What stays is what drawing it left in the shared stores,
    // such as the artwork's rasters, which later pictures of the same sizes paint from.
    void drawInMemory(const DisplayList& list, double scale, const ImageFiles& images) const override {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(list.canvas.width, scale),
                                                              pixels(list.canvas.height, scale));
        draw(surface, list, scale, images);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }

    std::vector<DrawnText> textsDrawn(const DisplayList& list) const override {
        std::vector<DrawnText> out;
        for (const auto& c : list.commands) {
            // linesOf is also what drawText takes its lines from, so the report and the picture
            // break a text at the same places.
            if (c.kind == DrawCommand::Kind::text) out.push_back({c.rect, c.textRequest.text, linesOf(c)});
        }
        return out;
    }

    foundation::Result<ImageComparison> compareImages(const std::filesystem::path& expected,
                                                      const std::filesystem::path& actual, int tolerance,
                                                      const std::filesystem::path& diff,
                                                      const std::filesystem::path& sideBySide) const override {
        return render::compareImages(expected, actual, tolerance, diff, sideBySide);
    }

private:
    PangoTextMeasurer text_;
    // Mutable because asking for art or a raster may fill its maps, even from a const method; its
    // own mutex guards that.
    mutable ArtRasters artwork_;

    // Draws the list; with `area` (x, y, width, height in pixels), only the pixels inside it.
    void draw(cairo_surface_t* surface, const DisplayList& list, double scale, const ImageFiles& images,
              const std::array<int, 4>* area = nullptr) const {
        cairo_t* cr = cairo_create(surface);
        if (area != nullptr) {
            // The area is in pixels, so it has to be clipped before the scale is set: at scale 2
            // an area starting at x = 10 would otherwise start at pixel 20.
            cairo_rectangle(cr, (*area)[0], (*area)[1], (*area)[2], (*area)[3]);
            cairo_clip(cr);
        }
        cairo_scale(cr, scale, scale);
        // The widget's own outline: a continuous rounded rectangle, or a circle.
        if (list.cornerRadius) {
            // A negative radius stands for a circle, and an unset one leaves the canvas unclipped.
            // The clip comes before the backdrop, so that too stays inside the outline.
            if (*list.cornerRadius < 0) {
                shapePath(cr, Shape::circle(), {{0, 0}, list.canvas});
            } else {
                roundedPath(cr, {{0, 0}, list.canvas}, *list.cornerRadius, true);
            }
            cairo_clip(cr);
        }
        if (list.backdrop) {
            source(cr, *list.backdrop);
            cairo_paint(cr);
        }
        // A group takes its size from the clip in force when it is pushed, before its commands are
        // seen, so the areas are worked out in a pass of their own.
        const auto bounds = layerBounds(list.commands);
        for (std::size_t i = 0; i < list.commands.size(); ++i) {
            const DrawCommand& c = list.commands[i];
            if (c.kind == DrawCommand::Kind::pushLayer) {
                // The group is only as large as what it holds, not the whole canvas.
                cairo_save(cr);
                const Rect& r = bounds[i];
                cairo_rectangle(cr, r.minX(), r.minY(), r.size.width, r.size.height);
                cairo_clip(cr);
                cairo_push_group(cr);
            } else if (c.kind == DrawCommand::Kind::popLayer) {
                // The layer's content is painted as one picture with the opacity carried by the
                // pop command, so two opaque shapes that overlap inside a layer at 0.5 show no
                // darker overlap. The restore also takes away the clip set at the push.
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, c.opacity);
                cairo_restore(cr);
            } else {
                command(cr, c, images);
            }
        }
        cairo_destroy(cr);
        // What this picture's texts were set as, for the next process that draws them.
        text_.keep();
    }

    // For each layer's start, the area its drawing can reach: its commands' reach.
    static std::vector<Rect> layerBounds(const std::vector<DrawCommand>& commands) {
        // One entry per command, filled at the index of each closed layer's push. `open` is a
        // stack of the layers not yet closed, with the area gathered so far. For push, fill A,
        // push, fill B, pop, pop, entry 2 becomes B and entry 0 the union of A and B.
        std::vector<Rect> bounds(commands.size());
        std::vector<std::pair<std::size_t, std::optional<Rect>>> open;
        const auto add = [](std::optional<Rect>& into, const Rect& r) { into = into ? united(*into, r) : r; };
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const DrawCommand& c = commands[i];
            if (c.kind == DrawCommand::Kind::pushLayer) {
                open.emplace_back(i, std::nullopt);
                continue;
            }
            if (c.kind == DrawCommand::Kind::popLayer) {
                // A pop without an open layer is passed over, since there is no start to give an
                // area to.
                if (open.empty()) continue;
                // Copied, not referenced: pop_back destroys the element on the next line.
                const auto [start, area] = open.back();
                open.pop_back();
                bounds[start] = area.value_or(Rect{});
                // An inner layer's area counts for the layer around it, which has to hold its
                // picture; an inner layer that drew nothing adds nothing.
                if (area && !open.empty()) add(open.back().second, *area);
                continue;
            }
            if (open.empty()) continue;
            add(open.back().second, drawingReach(c));
        }
        return bounds;
    }

    void command(cairo_t* cr, const DrawCommand& c, const ImageFiles& images) const {
        switch (c.kind) {
        case DrawCommand::Kind::fill:
            source(cr, c.color);
            shapePath(cr, c.shape, c.rect);
            cairo_fill(cr);
            break;
        case DrawCommand::Kind::stroke:
            // Along the inside edge.
            source(cr, c.color);
            cairo_set_line_width(cr, c.lineWidth);
            // A line is painted half on each side of its path, so the path moves in by half the
            // width. With width 2 on a rectangle from 0 to 10, it runs from 1 to 9 and the line
            // covers 0 to 2 and 8 to 10.
            shapePath(cr, c.shape, inset(c.rect, c.lineWidth / 2));
            cairo_stroke(cr);
            break;
        case DrawCommand::Kind::pushClip:
            // Clips can be narrowed but not widened, so undoing one takes the restore in popClip.
            // Each push therefore needs its pop, properly nested with the layers, which save and
            // restore too.
            cairo_save(cr);
            shapePath(cr, c.shape, c.rect);
            cairo_clip(cr);
            break;
        case DrawCommand::Kind::popClip: cairo_restore(cr); break;
        case DrawCommand::Kind::pushLayer:
        case DrawCommand::Kind::popLayer: break; // drawn by the loop, which knows the layer's area
        case DrawCommand::Kind::text: drawText(cr, c); break;
        case DrawCommand::Kind::image: drawImage(cr, c, images); break;
        case DrawCommand::Kind::gauge: drawGauge(cr, c); break;
        }
    }

    // The text is drawn as layout measured it: exactly the lines it counted (and the tree
    // reports), each set on its own at the scale it shrank to, whatever characters the text holds.
    // Each line is aligned in the frame on its own, the lines stand the font's leading apart, and
    // the block is centred in the frame's height.
    std::vector<std::string> linesOf(const DrawCommand& c) const { return text_.layout(c.textRequest).lineTexts; }

    void drawText(cairo_t* cr, const DrawCommand& c) const {
        const std::vector<std::string> lineTexts = linesOf(c);
        // Held to the end of the method: the kept lines, the font and the line layouts all come
        // from the measurer and are used until the last glyph is drawn.
        std::lock_guard lock(text_.mutex());
        // The leading shrinks with the text, the line spacing does not. Leading 20 at scale 0.5
        // with spacing 4 gives a box of 10 and a step of 14; three lines are 38 high and start 6
        // below the top of a frame 50 high. A block higher than its frame reaches out equally
        // above and below.
        const double box = c.textRequest.font.leading * c.textScale;
        const double step = box + c.textRequest.lineSpacing;
        // At least one line, so that an empty text does not count a negative number of gaps.
        const int lines = std::max(1, static_cast<int>(lineTexts.size()));
        const double height = lines * box + (lines - 1) * c.textRequest.lineSpacing;
        const double top = c.rect.minY() + (c.rect.size.height - height) / 2;
        cairo_save(cr);
        // Outside full colour a colour glyph (an emoji) is drawn in the text's colour by its
        // coverage, like every other glyph.
        if (c.grayscale > 0) {
            // The group is only as large as the text's box and what its glyphs may reach beyond.
            const double spill = c.textRequest.font.size * c.textScale;
            cairo_rectangle(cr, c.rect.minX() - spill, c.rect.minY() - spill, c.rect.size.width + 2 * spill,
                            c.rect.size.height + 2 * spill);
            cairo_clip(cr);
            cairo_push_group(cr);
        }
        source(cr, c.color);
        // Where a line of these logical extents starts, as its frame and alignment place it.
        const auto moveTo = [&](const PangoRectangle& logical, int index) {
            const double width = static_cast<double>(logical.width) / PANGO_SCALE;
            const double free = c.rect.size.width - width;
            const double x = c.rect.minX() - static_cast<double>(logical.x) / PANGO_SCALE +
                             (c.alignment == TextAlignment::center     ? free / 2
                              : c.alignment == TextAlignment::trailing ? free
                                                                       : 0);
            // The extents are measured from the baseline with y downwards, so the negated top is
            // the ascent. The line's natural height is centred in its box, and the point set is
            // the baseline, from which both ways of drawing start.
            const double ascent = -static_cast<double>(logical.y) / PANGO_SCALE;
            const double natural = static_cast<double>(logical.height) / PANGO_SCALE;
            cairo_move_to(cr, x, top + index * step + (box - natural) / 2 + ascent);
        };
        // Lines drawn before, of one run in the family's own font, are drawn from their glyphs,
        // as Pango draws a run into an image (a target that keeps text gets Pango's own).
        const auto* drawn = text_.drawnLines(c.textRequest, c.textScale);
        // The order of these tests matters: drawGlyphs paints as it is asked, so it comes last. It
        // returns false before its first glyph, so the other branch cannot draw a text twice.
        // Without a matching number of lines, the kept glyphs are not used.
        if (drawn != nullptr && drawn->size() == lineTexts.size() &&
            !cairo_surface_has_show_text_glyphs(cairo_get_target(cr)) &&
            drawGlyphs(cr, text_.ownFont(c.textRequest, c.textScale), *drawn, moveTo)) {
            // drawn
        } else {
            std::vector<TextCache::DrawnLine> kept;
            // Goes false at the first line that cannot be kept as glyphs, and no further line is
            // tried. A text is kept whole or not at all, since the next drawing matches kept lines
            // to text lines by index.
            bool known = true;
            int index = 0;
            for (const auto& text : lineTexts) {
                PangoLayout* layout = text_.makeLineLayout(c.textRequest, text, c.textScale);
                PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
                if (line != nullptr) {
                    PangoRectangle logical;
                    pango_layout_line_get_extents(line, nullptr, &logical);
                    moveTo(logical, index);
                    pango_cairo_show_layout_line(cr, line);
                }
                if (known) {
                    auto glyphs = text_.drawnLine(layout, c.textRequest, c.textScale);
                    known = glyphs.has_value();
                    if (glyphs) kept.push_back(std::move(*glyphs));
                }
                // Each line's layout is ours to release, whether or not it was drawn or kept.
                g_object_unref(layout);
                ++index;
            }
            if (known && !kept.empty()) text_.keepDrawnLines(c.textRequest, c.textScale, std::move(kept));
        }
        if (c.grayscale > 0) {
            // The group comes back as a pattern that must be destroyed here. As a mask, its alpha
            // alone counts, which is what drops an emoji's own colours.
            cairo_pattern_t* coverage = cairo_pop_group(cr);
            source(cr, c.color);
            cairo_mask(cr, coverage);
            cairo_pattern_destroy(coverage);
        }
        cairo_restore(cr);
    }

    // Draws each line's glyphs in `font` where `moveTo` puts the line, exactly as Pango's renderer
    // draws a line of one run into an image: the run's glyphs from the current point, each at its
    // offsets, in one call; the current point is left where it was. False, drawing nothing, when
    // the font has no Cairo font.
    template <class MoveTo>
    static bool drawGlyphs(cairo_t* cr, PangoFont* font, const std::vector<TextCache::DrawnLine>& lines,
                           const MoveTo& moveTo) {
        // Pango keeps this font, so it is not released here. Its status is checked before anything
        // is painted, which lets the caller fall back to Pango's own drawing.
        cairo_scaled_font_t* scaled =
            font != nullptr ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
        if (scaled == nullptr || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) return false;
        std::vector<cairo_glyph_t> glyphs;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TextCache::DrawnLine& line = lines[i];
            // The kept extents go through the same placement as a fresh layout's, so a line lands
            // at the same spot either way.
            moveTo(PangoRectangle{line.x, line.y, line.width, line.height}, static_cast<int>(i));
            double x0 = 0, y0 = 0;
            cairo_get_current_point(cr, &x0, &y0);
            const double baseX = x0 + static_cast<double>(line.startXOffset) / PANGO_SCALE;
            // Widened before it is negated, because the lowest 32-bit value has no positive
            // counterpart.
            const double baseY = y0 + static_cast<double>(-static_cast<std::int64_t>(line.yOffset)) / PANGO_SCALE;
            glyphs.clear();
            std::int64_t position = 0;
            for (const auto& g : line.glyphs) {
                // An empty glyph paints nothing, but its width still moves the next one along.
                // With PANGO_SCALE 1024, widths of 10240 and 8192 put the glyphs after them at 10
                // and 18 from the start. A glyph's own offsets shift that glyph and not those
                // after it.
                if (g.glyph != PANGO_GLYPH_EMPTY) {
                    const double cx = baseX + static_cast<double>(position + g.xOffset) / PANGO_SCALE;
                    const double cy = g.yOffset == 0 ? baseY : baseY + static_cast<double>(g.yOffset) / PANGO_SCALE;
                    glyphs.push_back({g.glyph, cx, cy});
                }
                position += g.width;
            }
            cairo_save(cr);
            cairo_set_scaled_font(cr, scaled);
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
            cairo_restore(cr);
            // cairo_restore does not bring the current point back, so it is set again by hand.
            cairo_move_to(cr, x0, y0);
        }
        return true;
    }

    void drawImage(cairo_t* cr, const DrawCommand& c, const ImageFiles& images) const {
        const auto file = images ? images(c.image, c.systemSymbol) : std::nullopt;
        // An image without a file is left out. An empty rectangle must stop here as well: it would
        // give a raster of no pixels, and the scale below divides by its width and height.
        if (!file || c.rect.size.width <= 0 || c.rect.size.height <= 0) return;
        std::lock_guard lock(artwork_.mutex());
        // cairo_get_target names the surface the context was made for, even inside a group, so
        // layers in an SVG or PDF still take the vector way.
        if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
            drawVector(cr, c, *file);
            return;
        }
        double sx = 1, sy = 1;
        // Turns one unit into pixels under the current scale. Rounding up leaves the raster no
        // coarser than the target: 20.3 units at scale 2 are 40.6 pixels and get 41.
        cairo_user_to_device_distance(cr, &sx, &sy);
        const int width = static_cast<int>(std::ceil(c.rect.size.width * std::fabs(sx)));
        const int height = static_cast<int>(std::ceil(c.rect.size.height * std::fabs(sy)));
        const ArtRasters::Raster raster = artwork_.rasterLocked(*file, width, height, c.templateRendering);
        if (raster.surface == nullptr) return;
        cairo_save(cr);
        cairo_translate(cr, c.rect.minX(), c.rect.minY());
        // From here a unit is one raster pixel, and the whole image still fills its rectangle
        // exactly: 41 pixels over 20.3 units are 0.495 units each.
        cairo_scale(cr, c.rect.size.width / width, c.rect.size.height / height);
        if (c.templateRendering || raster.color) {
            // Drawn in its colour, following its coverage.
            source(cr, c.templateRendering ? c.color : *raster.color);
            // The raster holds just the part the art touches, so its offset puts it back in its
            // place in the image. The surface stays with artwork_ and is not destroyed here.
            cairo_mask_surface(cr, raster.surface, raster.x, raster.y);
        } else {
            cairo_set_source_surface(cr, raster.surface, raster.x, raster.y);
            cairo_paint(cr);
        }
        cairo_restore(cr);
    }

    // Straight into the target, as vectors where the target keeps them (SVG, PDF).
    void drawVector(cairo_t* cr, const DrawCommand& c, const std::filesystem::path& file) const {
        // Called from drawImage with the artwork's mutex already held, as artLocked requires;
        // taking it again here would lock the same mutex twice.
        const VectorArt* art = artwork_.artLocked(file);
        if (art == nullptr) return;
        cairo_save(cr);
        cairo_rectangle(cr, c.rect.minX(), c.rect.minY(), c.rect.size.width, c.rect.size.height);
        cairo_clip(cr);
        // A template's art is first drawn aside, then used as a mask for the command's colour.
        if (c.templateRendering) cairo_push_group(cr);
        // This inner save keeps the art's scale from reaching the mask, and it has to be restored
        // before the group is popped, because saves and groups must nest.
        cairo_save(cr);
        cairo_translate(cr, c.rect.minX(), c.rect.minY());
        // Width and height are scaled apart, so the art fills the rectangle whatever its
        // proportions: 24 × 24 art in a 48 × 24 rectangle is stretched to twice its width.
        cairo_scale(cr, c.rect.size.width / art->width, c.rect.size.height / art->height);
        drawVectorArt(cr, *art);
        cairo_restore(cr);
        if (c.templateRendering) {
            cairo_pattern_t* mask = cairo_pop_group(cr);
            source(cr, c.color);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
        }
        cairo_restore(cr);
    }

    static void drawGauge(cairo_t* cr, const DrawCommand& c) {
        const GaugeRing ring = gaugeRing(c.rect);
        const double r = ring.radius, start = ring.start, sweep = ring.sweep;
        if (r <= 0) return;
        cairo_save(cr);
        cairo_set_line_width(cr, ring.lineWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // The full ring is drawn first at 0.3 of the colour's alpha, so 0.8 becomes 0.24; the
        // filled part then lies on top of it.
        cairo_set_source_rgba(cr, c.color.red, c.color.green, c.color.blue, c.color.alpha * 0.3);
        cairo_new_sub_path(cr);
        cairo_arc(cr, ring.center.x, ring.center.y, r, start, start + sweep);
        cairo_stroke(cr);
        // With round caps even an arc of no length can leave a dot, so a fraction of zero draws no
        // second arc.
        if (c.fraction > 0) {
            source(cr, c.color);
            cairo_new_sub_path(cr);
            // The same start and a share of the same sweep: a fraction of 0.25 covers the first
            // quarter of the ring.
            cairo_arc(cr, ring.center.x, ring.center.y, r, start, start + sweep * c.fraction);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
};

} // namespace
} // namespace platform::ui::render

// C linkage keeps the symbol's name plain, so it can be looked up by that name. The backend is
// made with new and no pointer to it is kept here, so it belongs to the caller.
extern "C" platform::ui::RenderBackend* platformCreateRenderBackend() {
    return new platform::ui::render::CairoBackend();
}
