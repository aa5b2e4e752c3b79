#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MetronomeWidgets/SharedState/Services.h"
#include "host/render/WidgetRendering.h"

namespace host {

// What the contact sheet shows besides every widget in every family: its rows.
struct GallerySet {
    std::vector<std::string> locales{"en", "de"};
    std::vector<std::string> dynamicTypes{"xSmall", "large", "xxxLarge", "accessibility2"};
    std::vector<std::string> modes{"fullColor", "accented", "vibrant"};
    // Pixels per point of the pictures.
    double scale = 2;
    // At most this many entries of a timeline in its filmstrip.
    std::size_t filmstripLength = 8;
    // Recorded in the manifest: drawn from the sample state rather than a store.
    bool sample = false;
    // Processes drawing at once (the pictures are the same whatever the number); not recorded.
    unsigned workers = 1;
};

// The set a manifest was drawn with, read back; absent when the manifest does not say.
[[nodiscard]] std::optional<GallerySet> gallerySetOf(const platform::json::Json& manifest);

// Draws the contact sheet into `out` (made if missing): one PNG per variant, `manifest.json`
// listing every picture with its variant and the rows it appears in, and `index.html` showing
// them: families side by side per widget, the modes in both appearances, a Dynamic Type row, each
// locale, each timeline's entries as a filmstrip, the changes between entries as the platform
// animates them (animated PNGs, listed under "changes", each with its moment half way as a
// picture), and the Live Activity's presentations paused, live, stale and overflowing.
// `progress(done, total)` follows each file written. Returns how many were: the pictures, and each
// change's animation and moment half way, as the page and the manifest count them. Throws
// platform::foundation::Error: an invalid value for a bad name in the set, failed when a file cannot be written.
std::size_t drawGallery(const GallerySet& set, const metronome::Services& services, const std::filesystem::path& out,
                        const std::function<void(std::size_t done, std::size_t total)>& progress);

} // namespace host
