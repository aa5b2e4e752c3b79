#pragma once

// Two PNG pictures compared pixel by pixel, and what a failed comparison leaves to look at.

#include <filesystem>

#include "platform/foundation/Result.h"
#include "platform/ui/RenderBackend.h"

namespace platform::ui::render {

// As RenderBackend::compareImages says.
foundation::Result<RenderBackend::ImageComparison> compareImages(const std::filesystem::path& expected,
                                                                 const std::filesystem::path& actual, int tolerance,
                                                                 const std::filesystem::path& diff,
                                                                 const std::filesystem::path& sideBySide);

} // namespace platform::ui::render
