#include "platform/http/HttpServer.h"

#include <dlfcn.h>

#include "platform/foundation/InstalledFiles.h"

namespace platform::http {

std::optional<std::string> Request::parameter(const std::string& name) const {
    const auto it = parameters.find(name);
    return it == parameters.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::string> Request::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::nullopt : std::optional(it->second);
}

std::unique_ptr<Server> loadServer(std::string& error) {
    const auto found = foundation::installedPath("WIDGET_HTTP_MODULE",
                                                 foundation::installedModuleFolder() / PLATFORM_HTTP_MODULE, error);
    if (!found) return nullptr;
    const std::string path = found->string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        error = "cannot load the HTTP server " + path + (why ? std::string(": ") + why : "");
        return nullptr;
    }
    using Create = Server* (*)();
    const auto create = reinterpret_cast<Create>(dlsym(module, "platformCreateHttpServer"));
    if (create == nullptr) {
        error = "the HTTP server " + path + " has no entry point";
        return nullptr;
    }
    // The module stays loaded for the life of the process.
    return std::unique_ptr<Server>(create());
}

} // namespace platform::http
