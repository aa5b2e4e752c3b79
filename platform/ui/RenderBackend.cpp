#include "platform/ui/RenderBackend.h"

#include <dlfcn.h>

#include "platform/foundation/InstalledFiles.h"

namespace platform::ui {

std::unique_ptr<RenderBackend> loadRenderBackend(std::string& error) {
    const auto found = foundation::installedPath("WIDGET_RENDER_MODULE",
                                                 foundation::installedModuleFolder() / PLATFORM_RENDER_MODULE, error);
    if (!found) return nullptr;
    const std::string path = found->string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        error = "cannot load the renderer " + path + (why ? std::string(": ") + why : "");
        return nullptr;
    }
    using Create = RenderBackend* (*)();
    const auto create = reinterpret_cast<Create>(dlsym(module, "platformCreateRenderBackend"));
    if (create == nullptr) {
        error = "the renderer " + path + " has no entry point";
        return nullptr;
    }
    // The module stays loaded for the life of the process.
    return std::unique_ptr<RenderBackend>(create());
}

} // namespace platform::ui
