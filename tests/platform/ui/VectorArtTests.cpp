/*
 * Holds the vector art loader to librsvg by drawing the same SVG text with both and comparing the
 * pixels byte for byte. Each drawing gets a surface of its own, whose context is scaled so that
 * the art fills it. One helper parses the text, draws the pair at four sizes and demands equal,
 * non-blank results; both the artwork on disk and small handwritten shapes go through it. Refusals
 * take another path: the parser gets SVG it must reject, and its error text is compared word for
 * word.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include "platform/ui/render/VectorArt.h"

using platform::ui::render::drawVectorArt;
using platform::ui::render::loadVectorArt;
using platform::ui::render::parseVectorArt;
using platform::ui::render::VectorArt;

namespace {

// One picture, drawn into a width x height surface scaled to fill it.
class Picture {
public:
    // Over memory of its own, as the renderer's rasters are (Cairo fills a surface it made itself
    // by another formula while it knows it to be clear).
    Picture(int width, int height)
        : pixels_(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height)),
          surface_(cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32, width, height, width * 4)) {
    }
    // A copy would hold the same surface pointer, still drawing into the first picture's pixels,
    // and both destructors would destroy it.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { cairo_surface_destroy(surface_); }

    // Draw once into each picture: nothing clears the surface first, so a second drawing would
    // blend over the first.
    void drawOurs(const VectorArt& art) {
        cairo_t* cr = start(art.width, art.height);
        drawVectorArt(cr, art);
        cairo_destroy(cr);
    }
    // librsvg, the reference the loader is held to.
    bool drawLibrsvg(const std::string& svg) {
        RsvgHandle* handle =
            rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), nullptr);
        if (handle == nullptr) return false;
        double w = 0, h = 0;
        // An SVG with only a viewBox has no size in pixels, and the call returns false. The
        // viewBox's size then stands in: "0 0 100 100" gives w = h = 100.
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
            gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
            RsvgLength width, height;
            RsvgRectangle viewBox;
            rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
            w = viewBox.width;
            h = viewBox.height;
        }
        cairo_t* cr = start(w, h);
        // The viewport is in the units of the scaled context, so w by h covers the whole surface
        // at whatever size it has.
        const RsvgRectangle viewport{0, 0, w, h};
        const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        g_object_unref(handle);
        return drawn;
    }

    // Channels that differ, and by how much at most.
    std::pair<int, int> compare(const Picture& other) const {
        // Cairo may hold drawing back, so both surfaces are flushed before their memory is read
        // directly.
        cairo_surface_flush(surface_);
        cairo_surface_flush(other.surface_);
        const unsigned char* a = cairo_image_surface_get_data(surface_);
        const unsigned char* b = cairo_image_surface_get_data(other.surface_);
        // The byte count comes from this picture alone and is used to index both, so the two must
        // have the same width and height.
        const int bytes = cairo_image_surface_get_stride(surface_) * cairo_image_surface_get_height(surface_);
        int differing = 0, largest = 0;
        for (int i = 0; i < bytes; ++i) {
            // The bytes are promoted to int before the subtraction, so 10 against 12 gives -2 and
            // then 2, without wrapping.
            const int d = std::abs(a[i] - b[i]);
            differing += d > 0;
            largest = std::max(largest, d);
        }
        return {differing, largest};
    }
    bool blank() const {
        cairo_surface_flush(surface_);
        const unsigned char* a = cairo_image_surface_get_data(surface_);
        const int bytes = cairo_image_surface_get_stride(surface_) * cairo_image_surface_get_height(surface_);
        return std::all_of(a, a + bytes, [](unsigned char c) { return c == 0; });
    }

private:
    // Must stay declared before surface_: members are initialised in this order, and the surface
    // is made over this vector's memory. The vector starts as zeros, which is fully transparent.
    std::vector<unsigned char> pixels_;
    cairo_surface_t* surface_;

    // The caller owns the context and must destroy it. Each axis has its own scale: art 100 wide
    // on a surface 291 wide is scaled by 2.91 across, whatever its height needs.
    cairo_t* start(double width, double height) {
        cairo_t* cr = cairo_create(surface_);
        cairo_scale(cr, cairo_image_surface_get_width(surface_) / width,
                    cairo_image_surface_get_height(surface_) / height);
        return cr;
    }
};

// A file that cannot be opened gives an empty string, which the parser then refuses.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ours and librsvg's drawing of `svg`, at each size: the same pixels.
void expectSameAsLibrsvg(const std::string& svg, const std::string& label) {
    // A failed ASSERT leaves only this helper, so the callers' loops go on to their next file or
    // shape.
    const auto art = parseVectorArt(svg);
    ASSERT_TRUE(art) << label << ": " << art.error();
    for (const auto& [w, h] : {std::pair{art->width, art->height}, std::pair{art->width * 3, art->height * 3},
                               std::pair{art->width * 2.37, art->height * 1.61},
                               std::pair{art->width * 3 * 338 / 349, art->height * 3 * 158 / 164}}) {
        // A surface has whole pixels, so fractions round up: art of 100 by 100 at the last size is
        // 290.54 by 289.02, drawn at 291 by 290.
        const int width = static_cast<int>(std::ceil(w)), height = static_cast<int>(std::ceil(h));
        Picture ours(width, height), theirs(width, height);
        ours.drawOurs(*art);
        ASSERT_TRUE(theirs.drawLibrsvg(svg)) << label;
        const auto [differing, largest] = ours.compare(theirs);
        EXPECT_EQ(differing, 0) << label << " at " << width << "x" << height << ": largest difference " << largest;
        // Two empty drawings would also compare equal, so ours must have left something.
        EXPECT_FALSE(ours.blank()) << label;
    }
}

} // namespace

TEST(VectorArt, EveryPieceOfArtworkDrawsAsLibrsvgDrawsIt) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(RESOURCES_DIR)) {
        if (entry.path().extension() != ".svg") continue;
        ++files;
        expectSameAsLibrsvg(read(entry.path()), entry.path().filename().string());
    }
    // Without a minimum, a directory with no artwork in it would pass with nothing compared.
    EXPECT_GE(files, 15);
}

TEST(VectorArt, PathDataAndTransformsAsLibrsvgReadsThem) {
    // Relative commands, implicit repeats, numbers run together, both arc flags, H/V, even-odd
    // and nested transforms.
    const char* shapes[] = {
        R"~(<path d="m10 10l20 0 0 20-20 0z M 50 10 h 30 v 30 h-30Z"/>)~",
        R"~(<path d="M10 60a25 15 30 1 1 50 10A25 25 0 0 0 20 90z" fill-rule="evenodd"/>)~",
        R"~(<path d="M60.5.5c10,20-10,30 .5.5-1e1.5.5.5 2,3L90 40z"/>)~",
        R"~(<g transform="translate(50 50) rotate(17) scale(1.5 .8)"><rect x="-20" y="-10" width="40" height="20" rx="6" ry="3"/></g>)~",
        R"~(<g transform="matrix(1 .2 -.3 1 5 5)" fill="#3a7" fill-opacity=".5"><ellipse cx="30" cy="70" rx="20" ry="8"/><circle cx="70" cy="70" r="12"/></g>)~",
        R"~(<path fill-rule="evenodd" d="M10 10H90V90H10ZM30 30V70H70V30Z"/>)~",
    };
    for (const char* shape : shapes) {
        expectSameAsLibrsvg(std::string(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)~") + shape +
                                "</svg>",
                            shape);
    }
}

// Each reason must match exactly, so rewording a parser message means changing it here too. Some
// cases are near misses: an arc flag of 2 is not a flag, "inf" is not taken as a number, and 1e9
// is a number but lies out of range.
TEST(VectorArt, RefusesWhatItDoesNotDraw) {
    const struct {
        const char* svg;
        const char* reason;
    } cases[] = {
        {R"~(<svg viewBox="0 0 10 10"><text>hi</text></svg>)~", "<text> is not drawn"},
        {R"~(<svg viewBox="0 0 10 10"><rect stroke="red" width="1" height="1"/></svg>)~", "<rect> stroke is not read"},
        {R"~(<svg viewBox="0 0 10 10">words</svg>)~", "text inside <svg> is not drawn"},
        {R"~(<svg viewBox="0 0 10 10"><path d="M0 0 Q1 1 2 2"/></svg>)~", "path data: the command 'Q' is not drawn"},
        {R"~(<svg viewBox="0 0 10 10"><path d="L1 1"/></svg>)~", "path data: it must begin with a move"},
        {R"~(<svg viewBox="0 0 10 10"><path d="M0 0 L1"/></svg>)~", "path data: a line needs two numbers"},
        {R"~(<svg viewBox="0 0 10 10"><path d="M0 0 A1 1 0 2 0 5 5"/></svg>)~", "path data: an arc needs seven values"},
        {R"~(<svg viewBox="0 0 10 10"><path d="M0 0 L1e9 0 0 1z"/></svg>)~", "<path> lies out of range"},
        {R"~(<svg viewBox="0 0 10 10"><path d="M0 0 Linf 0"/></svg>)~", "path data: a line needs two numbers"},
        {R"~(<svg viewBox="0 0 10 10"><rect fill="&red;"/></svg>)~", "<rect> fill: entities are not read"},
        {R"~(<svg viewBox="0 0 10 10"><rect fill="red"/></svg>)~", "<rect> fill \"red\" is not a colour that is read"},
        {R"~(<svg viewBox="0 0 10 10"><g transform="skewX(3)"/></svg>)~", "<g> transform \"skewX(3)\" is not read"},
        {R"~(<svg viewBox="0 0 10 10"><g></svg>)~", "</svg> does not close <g>"},
        {R"~(<svg viewBox="0 0 10 10"><g>)~", "<g> is not closed"},
        {R"~(<svg width="10"/>)~", "<svg> needs a viewBox or a width and a height"},
        {R"~(<svg viewBox="0 0 0 10"/>)~", "<svg> viewBox is not four numbers"},
        {R"~(<svg viewBox="0 0 10 10"/><svg/>)~", "something follows </svg>"},
        {R"~(<html/>)~", "the root element is <html>, not <svg>"},
        {"", "it does not begin with <svg>"},
    };
    for (const auto& c : cases) {
        const auto art = parseVectorArt(c.svg);
        ASSERT_FALSE(art) << c.svg;
        EXPECT_EQ(art.error(), c.reason) << c.svg;
    }
    // A file that cannot be read has its own error, distinct from the one for empty text above.
    const auto missing = loadVectorArt("/nonexistent/art.svg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "cannot be read");
}
