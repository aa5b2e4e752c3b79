#include "platform/ui/RenderBackend.h"

#include <cstdlib>

#include <dlfcn.h>

namespace platform::ui {

std::unique_ptr<RenderBackend> loadRenderBackend(std::string& error) {
    const char* fromEnvironment = std::getenv("WIDGET_RENDER_MODULE");
    const std::string path = fromEnvironment && *fromEnvironment ? fromEnvironment : PLATFORM_RENDER_MODULE;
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
