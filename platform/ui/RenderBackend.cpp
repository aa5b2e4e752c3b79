/*
 * Finds the render module's factory by name and calls it for an owned backend, or passes on the
 * lookup's error.
 */
#include "platform/ui/RenderBackend.h"

#include "platform/foundation/InstalledFiles.h"

namespace platform::ui {

foundation::Result<std::unique_ptr<RenderBackend>> loadRenderBackend() {
    using Create = RenderBackend* (*)();
    const auto entry = foundation::installedModuleEntry("WIDGET_RENDER_MODULE", PLATFORM_RENDER_MODULE,
                                                        "platformCreateRenderBackend", "the renderer");
    if (!entry) return foundation::Failure{entry.error()};
    // The cast is unchecked, so Create must keep matching the declaration of
    // platformCreateRenderBackend in the header.
    return std::unique_ptr<RenderBackend>(reinterpret_cast<Create>(entry.value())());
}

} // namespace platform::ui
