#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/DisplayList.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui {

// Finds the SVG file of an image or system symbol.
using ImageFiles = std::function<std::optional<std::filesystem::path>(const std::string& name, bool systemSymbol)>;

// One text as the renderer sets it: where, which string, and the lines it draws.
struct DrawnText {
    Rect rect;
    std::string text;
    std::vector<std::string> lines;
};

// Real text and pixels: Pango sets text, Cairo draws, and the artwork is read by a loader of its
// own. It lives in a module of its own, loaded only by what draws, so that other work (a
// timeline) never pays for loading those libraries. What fails comes back as a Result, worded;
// the side that loaded the module makes it an Error.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    virtual const TextMeasurer& textMeasurer() const = 0;
    // The intrinsic size of an SVG in points; absent when it cannot be read.
    [[nodiscard]] virtual std::optional<Size> svgSize(const std::filesystem::path& file) const = 0;
    // Draws into a PNG (at `scale` pixels per point), SVG or PDF file, chosen by its extension.
    virtual foundation::Result<void> write(const DisplayList& list, double scale, const std::filesystem::path& file,
                                           const ImageFiles& images) const = 0;
    // Draws a PNG (at `scale` pixels per point): its bytes.
    virtual foundation::Result<std::string> encodePNG(const DisplayList& list, double scale,
                                                      const ImageFiles& images) const = 0;
    // One frame of an animation: a PNG of the part of the picture that changed since the frame
    // before (the first frame whole), and where that part starts, in pixels.
    struct ChangedPart {
        std::string png;
        int x = 0, y = 0;
    };
    // Draws each list (all of one canvas) at `scale` and encodes each frame as the part that
    // changed since the one before. With `firstEncoded` (the first list's picture as encodePNG
    // made it) the first frame is that PNG, not encoded again.
    virtual foundation::Result<std::vector<ChangedPart>>
    encodeFrames(const std::vector<DisplayList>& lists, double scale, const ImageFiles& images,
                 const std::string* firstEncoded = nullptr) const = 0;
    // Draws into an image surface in memory and discards it (what a benchmark measures).
    virtual void drawInMemory(const DisplayList& list, double scale, const ImageFiles& images) const = 0;

    // The texts of the list in drawing order, each with the lines drawing sets (what a review
    // compares with the laid-out tree), without drawing anything.
    virtual std::vector<DrawnText> textsDrawn(const DisplayList& list) const = 0;

    // How two PNG pictures compare, pixel by pixel.
    struct ImageComparison {
        bool sameSize = false;
        std::size_t differingPixels = 0;
        // The largest difference of one channel, 0...255.
        int largestDifference = 0;
    };
    // Compares `actual` with `expected`: a pixel differs when a channel differs by more than
    // `tolerance`. When they differ and the paths are given, writes `diff` (the actual picture
    // faded, differing pixels red) and `sideBySide` (expected, actual and diff in a row). Fails
    // when either cannot be read.
    virtual foundation::Result<ImageComparison> compareImages(const std::filesystem::path& expected,
                                                              const std::filesystem::path& actual, int tolerance,
                                                              const std::filesystem::path& diff,
                                                              const std::filesystem::path& sideBySide) const = 0;
};

// Loads the module: from $WIDGET_RENDER_MODULE when set, else from the modules' folder beside the
// program (see InstalledFiles.h).
foundation::Result<std::unique_ptr<RenderBackend>> loadRenderBackend();

} // namespace platform::ui

// The module's one entry point.
extern "C" platform::ui::RenderBackend* platformCreateRenderBackend();
