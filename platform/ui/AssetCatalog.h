#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/Environment.h"
#include "platform/ui/Style.h"

namespace platform::ui {

// The colours and images of an asset catalogue in the `.xcassets` layout ("Label/Primary" is
// `Label/Primary.colorset`), and a folder of SVG glyphs standing in for the system symbols.
// Names are checked before they become paths: only letters, digits, '_', '-' and ' ' between
// slashes, so a name from outside (a preset's image) can never reach another file.
class AssetCatalog {
public:
    AssetCatalog(std::filesystem::path catalogue, std::filesystem::path symbols)
        : catalogue_(std::move(catalogue)), symbols_(std::move(symbols)) {}

    // The colour for an appearance; absent for an unknown name.
    [[nodiscard]] std::optional<RGBA> color(const std::string& name, Appearance appearance) const;
    // The SVG file of an image or a system symbol; absent for an unknown name.
    [[nodiscard]] std::optional<std::filesystem::path> image(const std::string& name, bool systemSymbol) const;

    static bool isSafeName(const std::string& name);

private:
    struct ColorSet {
        std::optional<RGBA> light, dark;
    };
    std::filesystem::path catalogue_;
    std::filesystem::path symbols_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, ColorSet, std::less<>> colors_;
    // Images found (or not) by name and whether a system symbol: the catalogue does not change
    // while a process draws from it.
    mutable std::map<std::pair<std::string, bool>, std::optional<std::filesystem::path>> images_;

    [[nodiscard]] std::optional<std::filesystem::path> findImage(const std::string& name, bool systemSymbol) const;
};

} // namespace platform::ui
