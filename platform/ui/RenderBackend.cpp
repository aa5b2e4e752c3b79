/*
 * Looks up the renderer module's factory function at run time and calls it for an owned backend.
 */
#include "platform/ui/RenderBackend.h"

#include "platform/foundation/InstalledFiles.h"

namespace platform::ui {

std::unique_ptr<RenderBackend> loadRenderBackend(std::string& error) {
    using Create = RenderBackend* (*)();
    const auto create = reinterpret_cast<Create>(foundation::installedModuleEntry(
        "WIDGET_RENDER_MODULE", PLATFORM_RENDER_MODULE, "platformCreateRenderBackend", "the renderer", error));
    // The caller's pointer deletes the backend through its virtual destructor.
    return std::unique_ptr<RenderBackend>(create != nullptr ? create() : nullptr);
}

} // namespace platform::ui
