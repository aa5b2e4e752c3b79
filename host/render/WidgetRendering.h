#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MetronomeWidgets/Bundle/HostedWidget.h"
#include "host/render/ActivityPresentation.h"
#include "host/render/RenderOptions.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/StringTables.h"
#include "platform/ui/AssetCatalog.h"
#include "platform/ui/DisplayList.h"
#include "platform/ui/HitTest.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RenderBackend.h"

namespace host {

using metronome::HostedTimeline;
using metronome::HostedWidget;

// The locale of the environment ($LC_ALL, $LC_MESSAGES or $LANG; "C" and "POSIX" as English).
std::string environmentLocale();

// Where the string tables, asset catalogue, symbols and page are: $METRONOME_RESOURCES_DIR, else
// the resources folder beside the program (see InstalledFiles.h). Throws platform::foundation::Error when that
// folder is not there: drawing without its texts and artwork would look like success.
std::filesystem::path resourcesDirectory();

// The default size of a family in points (an iPhone 15 Pro's).
platform::ui::Size familySize(platform::widgetkit::WidgetFamily family);

// What layout needs, as the host gives it: the backend's text setting, the string tables' texts in
// the environment's locale, the artwork's own sizes (a symbol as tall as its font).
platform::ui::LayoutServices hostLayoutServices(const platform::ui::RenderBackend& backend,
                                                const platform::foundation::StringTables& strings,
                                                const platform::ui::AssetCatalog& assets);

// What drawing needs, loaded once and shared by every widget a process draws: the renderer
// module, the string tables and the asset catalogue.
class DrawingResources {
public:
    // Throws platform::foundation::Error when the renderer cannot be loaded.
    DrawingResources();

    const platform::ui::RenderBackend& backend() const { return *backend_; }
    const platform::foundation::StringTables& strings() const { return strings_; }
    const platform::ui::AssetCatalog& assets() const { return assets_; }
    platform::ui::LayoutServices layoutServices() const { return hostLayoutServices(*backend_, strings_, assets_); }

private:
    std::unique_ptr<platform::ui::RenderBackend> backend_;
    platform::foundation::StringTables strings_;
    platform::ui::AssetCatalog assets_;
};

// One entry of a widget (or one presentation of the Live Activity) laid out with real text, ready
// to draw, tap or read out.
class RenderedWidget {
public:
    // Throws platform::foundation::Error: an invalid value for a bad option, failed when drawing is
    // impossible.
    // Without resources it loads its own.
    RenderedWidget(const RenderOptions& options, const metronome::Services& services,
                   std::shared_ptr<const DrawingResources> resources = nullptr);
    // Entry `index` of a timeline the host holds, of `widget` in `options.family`; the options'
    // kind, entry and request are not read.
    RenderedWidget(const RenderOptions& options, const HostedWidget& widget, const HostedTimeline& timeline,
                   std::size_t index, const metronome::Services& services,
                   std::shared_ptr<const DrawingResources> resources);

    const platform::ui::FrameNode& tree() const { return tree_; }
    const std::shared_ptr<const DrawingResources>& resources() const { return resources_; }
    // Becomes the moment `progress` (0...1) of the change to this entry from `from`, an entry of
    // the same widget in the same family, size and options (see transitionFrame). Throws
    // platform::foundation::Error (invalid) when `from` is drawn at another size.
    void transitionFrom(const RenderedWidget& from, double progress, bool reduceMotion);
    // The trees of `count` (2 or more) moments of that change, evenly spaced from 0 to 1.
    std::vector<RenderedWidget> transitionFramesFrom(const RenderedWidget& from, std::size_t count,
                                                     bool reduceMotion) const;
    platform::ui::Size canvas() const { return canvas_; }
    // Draws into a .png, .svg or .pdf file.
    void write(const std::filesystem::path& file) const;
    // The picture as PNG bytes, at the options' scale.
    std::string png() const;
    // Whether a running timer shows: the picture changes by itself every second.
    bool showsRunningTimer() const;
    // Draws into memory only (for benchmarks).
    void drawInMemory() const;

    platform::ui::DisplayList displayList() const;

    // The laid-out tree as JSON (see frameTreeJson).
    platform::json::Json treeJson() const;

private:
    friend std::string animatedPNG(const std::vector<RenderedWidget>& frames, std::uint32_t plays, double holdSeconds,
                                   const std::string* firstPNG);
    struct Target;
    void layOut(const Target& target, const metronome::Services& services);
    // The artwork's files, from the asset catalogue.
    platform::ui::ImageFiles imageFiles() const;

    RenderOptions options_;
    std::shared_ptr<const DrawingResources> resources_;
    platform::ui::Environment environment_;
    platform::widgetkit::WidgetRenderingMode mode_;
    platform::ui::DisplayOptions display_;
    // The outline (a continuous corner radius, or negative for a circle) and, in full colour,
    // what the widget sits on.
    std::optional<double> outline_;
    std::optional<platform::ui::RGBA> backdrop_;
    platform::ui::Size canvas_;
    platform::ui::FrameNode tree_;
};

// The most frames a change is drawn in: past 60 a second for its time, and a browser shows a
// frame of 10 ms or less for a tenth of a second.
inline constexpr std::size_t maximumTransitionFrames = 35;

// Frames of a change (see transitionFramesFrom) as one animated PNG: evenly spaced over the
// platform's time for an entry change, played `plays` times (0: in a loop), its first and last
// picture held `holdSeconds` longer. Each frame is exactly the picture the moment draws;
// `firstPNG`, when given, is the first frame's picture as png() made it. Throws
// platform::foundation::Error: invalid for fewer than 2 or more than maximumTransitionFrames
// frames, failed when one cannot be drawn.
std::string animatedPNG(const std::vector<RenderedWidget>& frames, std::uint32_t plays, double holdSeconds,
                        const std::string* firstPNG = nullptr);

} // namespace host
