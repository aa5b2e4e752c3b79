#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/RenderBackend.h"

namespace host {

// A picture differs from its reference when a pixel's channel differs by more than this (of
// 255): room for anti-aliasing, none for a changed colour.
inline constexpr int defaultSnapshotTolerance = 8;

struct SnapshotResult {
    std::size_t compared = 0;
    std::size_t failed = 0;
    // {"references", "tolerance", "compared", "failed", "pictures": [{"file", "passed", ...}]}.
    platform::json::Json report;
};

// Compares every picture of the manifest in `references` with the one of the same name in
// `actual` (both drawn as `gallery` draws), and every picture drawn that has no reference. For
// each failure, writes into `reportDirectory` the picture drawn now, a diff and a side-by-side.
[[nodiscard]] SnapshotResult compareSnapshots(const std::filesystem::path& references,
                                              const std::filesystem::path& actual, int tolerance,
                                              const std::filesystem::path& reportDirectory,
                                              const platform::ui::RenderBackend& backend);

// The report as JUnit XML, a test case per picture.
std::string junitXml(const platform::json::Json& report);

} // namespace host
