#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::store {

// Where a program keeps its suites when not told: the folder named by an environment variable,
// else a folder under $XDG_DATA_HOME (or ~/.local/share), or another base folder of the same kind.
struct StoreLocation {
    std::string environmentVariable;
    std::filesystem::path dataSubdirectory;
    // The base folder's variable, and where it is when that is not set, under $HOME.
    std::string baseVariable = "XDG_DATA_HOME";
    std::filesystem::path baseFallback = ".local/share";

    // "$VARIABLE, else $XDG_DATA_HOME/<subdirectory>", for help texts.
    std::string description() const;
};

// The explicit folder when given, else the location's default.
std::filesystem::path storeDirectory(const std::optional<std::string>& explicitDirectory,
                                     const StoreLocation& location);

// The file of one suite inside the store folder.
std::filesystem::path suiteFile(const std::filesystem::path& directory, const std::string& suiteName);

} // namespace platform::store
