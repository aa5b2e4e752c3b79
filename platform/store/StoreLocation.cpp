#include "platform/store/StoreLocation.h"

#include <cstdlib>

namespace platform::store {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

} // namespace

std::filesystem::path storeDirectory(const std::optional<std::string>& explicitDirectory) {
    if (explicitDirectory && !explicitDirectory->empty()) return *explicitDirectory;
    if (auto dir = environment("METRONOME_APP_GROUP_DIR")) return *dir;
    if (auto xdg = environment("XDG_DATA_HOME")) return std::filesystem::path(*xdg) / "metronome" / "app-groups";
    const auto home = environment("HOME").value_or(".");
    return std::filesystem::path(home) / ".local" / "share" / "metronome" / "app-groups";
}

std::filesystem::path suiteFile(const std::filesystem::path& directory, const std::string& suiteName) {
    return directory / (suiteName + ".sqlite");
}

} // namespace platform::store
