#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::store {

// Where the suites live: the explicit folder when given, else $METRONOME_APP_GROUP_DIR, else
// $XDG_DATA_HOME/metronome/app-groups, else ~/.local/share/metronome/app-groups.
std::filesystem::path storeDirectory(const std::optional<std::string>& explicitDirectory);

// The file of one suite inside the store folder.
std::filesystem::path suiteFile(const std::filesystem::path& directory, const std::string& suiteName);

} // namespace platform::store
