/*
 * Works out where stores live: the explicit folder, then the location's own variable, then the
 * base variable, then a folder under $HOME, the first non-empty one winning.
 */
#include "platform/store/StoreLocation.h"

#include <cstdlib>

namespace platform::store {
namespace {

std::optional<std::string> environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable set to nothing counts as unset, so the next choice is tried.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

} // namespace

std::string StoreLocation::description() const {
    return "$" + environmentVariable + ", else $" + baseVariable + "/" + dataSubdirectory.string() + " ($" +
           baseVariable + " being ~/" + baseFallback.string() + " when unset)";
}

std::filesystem::path storeDirectory(const std::optional<std::string>& explicitDirectory,
                                     const StoreLocation& location) {
    if (explicitDirectory && !explicitDirectory->empty()) return *explicitDirectory;
    if (auto dir = environment(location.environmentVariable)) return *dir;
    if (auto base = environment(location.baseVariable)) return std::filesystem::path(*base) / location.dataSubdirectory;
    const auto home = environment("HOME").value_or(".");
    // An absolute dataSubdirectory would replace everything before it in this join, so it must be
    // relative.
    return std::filesystem::path(home) / location.baseFallback / location.dataSubdirectory;
}

std::filesystem::path suiteFile(const std::filesystem::path& directory, const std::string& suiteName) {
    return directory / (suiteName + ".sqlite");
}

} // namespace platform::store
