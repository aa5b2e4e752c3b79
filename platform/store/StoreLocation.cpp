#include "platform/store/StoreLocation.h"

#include <cstdlib>

namespace platform::store {
namespace {

std::optional<std::string> environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

} // namespace

std::string StoreLocation::description() const {
    return "$" + environmentVariable + ", else $XDG_DATA_HOME/" + dataSubdirectory.string();
}

std::filesystem::path storeDirectory(const std::optional<std::string>& explicitDirectory,
                                     const StoreLocation& location) {
    if (explicitDirectory && !explicitDirectory->empty()) return *explicitDirectory;
    if (auto dir = environment(location.environmentVariable)) return *dir;
    if (auto xdg = environment("XDG_DATA_HOME")) return std::filesystem::path(*xdg) / location.dataSubdirectory;
    const auto home = environment("HOME").value_or(".");
    return std::filesystem::path(home) / ".local" / "share" / location.dataSubdirectory;
}

std::filesystem::path suiteFile(const std::filesystem::path& directory, const std::string& suiteName) {
    return directory / (suiteName + ".sqlite");
}

} // namespace platform::store
