#include "platform/foundation/InstalledFiles.h"

#include <cstdlib>
#include <system_error>

#include <dlfcn.h>

#include "platform/foundation/Trace.h"

namespace platform::foundation {

std::optional<std::filesystem::path> installPrefix() {
    std::error_code error;
    // The kernel's link to the program's own file (not to a link it was started through), so a
    // program linked into another bin folder still finds its prefix.
    const auto program = std::filesystem::canonical("/proc/self/exe", error);
    if (error || !program.has_parent_path()) return std::nullopt;
    // /opt/m/bin/app gives /opt/m: the first step drops the file name, the second its folder.
    return program.parent_path().parent_path();
}

Result<std::filesystem::path> installedPath(const char* variable, const std::filesystem::path& relative) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        return std::filesystem::path(value);
    }
    const auto prefix = installPrefix();
    if (!prefix) return Failure{"cannot read the program's own path (/proc/self/exe); set " + std::string(variable)};
    return *prefix / relative;
}

Result<void*> installedModuleEntry(const char* variable, const std::filesystem::path& file, const char* entry,
                                   const std::string& what) {
    const auto found = installedPath(variable, installedModuleFolder() / file);
    if (!found) return Failure{found.error()};
    const std::string path = found.value().string();
    // Its functions, and those of the libraries it brings, are bound as they are first called: a
    // command calls few of the thousands they offer (the renderer's forty libraries include X11's).
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        return Failure{"cannot load " + what + " " + path + (why != nullptr ? std::string(": ") + why : "")};
    }
    trace("module loaded", file.filename().string());
    void* symbol = dlsym(module, entry);
    if (symbol == nullptr) return Failure{what + " " + path + " has no entry point"};
    return symbol;
}

std::filesystem::path installedModuleFolder() {
    return METRONOME_MODULE_FOLDER;
}

std::filesystem::path installedResourceFolder() {
    return METRONOME_RESOURCE_FOLDER;
}

} // namespace platform::foundation
