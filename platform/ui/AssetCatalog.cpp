/*
 * Looks up colours and image files by name in folders on disk, and remembers each answer for the
 * life of the object. A colour comes from the JSON in its set's folder, reduced to one light and
 * one dark value; an image comes back as a path, its contents unread. Missing files, malformed
 * JSON and members of the wrong type end as an absent result or a default. One mutex guards both
 * caches and stays held during the disk work, so threads asking for the same new name read it
 * once.
 */
#include "platform/ui/AssetCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/Json.h"

namespace platform::ui {
namespace {

[[nodiscard]] std::optional<json::Json> readJson(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// A member that is a string, else "" (a catalogue edited by hand may hold anything).
std::string stringMember(const json::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A component as the catalogue writes it: "0.973", "0xF8" or "248" (0...255), or a number;
// 0...1 whatever is written.
double component(const json::Json& value) {
    // "0xF8" and "248" both give 248 / 255, about 0.973. A string without a point is scaled only
    // above 1, so "1" stays full strength while "2" becomes 2 / 255. A JSON number is not scaled:
    // 248 is clamped to 1.
    double d = 0;
    if (value.is_number()) {
        d = value.get<double>();
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
            d = static_cast<double>(std::strtol(text.c_str() + 2, nullptr, 16) & 0xFF) / 255.0;
        } else {
            d = std::strtod(text.c_str(), nullptr);
            if (text.find('.') == std::string::npos && d > 1) d /= 255.0;
        }
    }
    // The finite check comes first because clamp would let a NaN through, and strtod accepts "nan"
    // as text.
    return std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 0.0;
}

std::optional<RGBA> rgba(const json::Json& entry) {
    const auto color = entry.find("color");
    if (color == entry.end() || !color->is_object()) return std::nullopt;
    const auto components = color->find("components");
    if (components == color->end() || !components->is_object()) return std::nullopt;
    const auto get = [&](const char* key, double fallback) {
        const auto it = components->find(key);
        return it == components->end() ? fallback : component(*it);
    };
    // Missing colour components count as 0 and a missing alpha as 1, so an empty components object
    // is opaque black.
    return RGBA{get("red", 0), get("green", 0), get("blue", 0), get("alpha", 1)};
}

bool isDark(const json::Json& entry) {
    const auto appearances = entry.find("appearances");
    if (appearances == entry.end() || !appearances->is_array()) return false;
    for (const auto& a : *appearances) {
        if (a.is_object() && stringMember(a, "appearance") == "luminosity" && stringMember(a, "value") == "dark")
            return true;
    }
    return false;
}

} // namespace

// The dot is not among the allowed characters, so ".." cannot occur. A leading slash is refused
// because joining an absolute path would discard the catalogue folder.
bool AssetCatalog::isSafeName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '/' || name.back() == '/') return false;
    bool previousSlash = false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == ' ' || c == '/';
        if (!ok || (c == '/' && previousSlash)) return false;
        previousSlash = c == '/';
    }
    return true;
}

std::optional<RGBA> AssetCatalog::color(const std::string& name, Appearance appearance) const {
    if (!isSafeName(name)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = colors_.find(name);
    if (it == colors_.end()) {
        ColorSet set;
        if (const auto root = readJson(catalogue_ / (name + ".colorset") / "Contents.json")) {
            const auto colors = root->find("colors");
            if (colors != root->end() && colors->is_array()) {
                // Entries not marked dark count as light, and a later entry of the same kind
                // replaces an earlier one, even when its own colour cannot be read.
                for (const auto& entry : *colors) {
                    if (!entry.is_object()) continue;
                    (isDark(entry) ? set.dark : set.light) = rgba(entry);
                }
            }
        }
        // Stored even when nothing was found, so an unknown name costs one attempt at the file and
        // later calls get the empty set from memory.
        it = colors_.emplace(name, set).first;
    }
    const ColorSet& set = it->second;
    // Each appearance falls back on the other: a set with only a light colour serves dark too, and
    // the reverse.
    if (appearance == Appearance::dark && set.dark) return set.dark;
    return set.light ? set.light : set.dark;
}

std::optional<std::filesystem::path> AssetCatalog::image(const std::string& name, bool systemSymbol) const {
    std::lock_guard lock(mutex_);
    // The flag is part of the key because the same name can stand for a catalogue image and a
    // symbol, which are different files.
    const auto key = std::make_pair(name, systemSymbol);
    if (const auto it = images_.find(key); it != images_.end()) return it->second;
    auto found = findImage(name, systemSymbol);
    images_.emplace(key, found);
    return found;
}

// Runs with the mutex already held by `image`, so it must not lock it again: the mutex is not
// recursive.
std::optional<std::filesystem::path> AssetCatalog::findImage(const std::string& name, bool systemSymbol) const {
    if (systemSymbol) {
        // Symbol names may contain dots, unlike catalogue names, so slashes and ".." are refused
        // explicitly. "arrow.up" becomes "arrow.up.svg"; a capital letter or a hyphen makes the
        // name unknown.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            return std::nullopt;
        for (const char c : name) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.')) return std::nullopt;
        }
        auto path = symbols_ / (name + ".svg");
        if (std::filesystem::is_regular_file(path)) return path;
        return std::nullopt;
    }
    if (!isSafeName(name)) return std::nullopt;
    const auto folder = catalogue_ / (name + ".imageset");
    const auto root = readJson(folder / "Contents.json");
    if (!root) return std::nullopt;
    const auto images = root->find("images");
    if (images == root->end() || !images->is_array()) return std::nullopt;
    // The first entry whose file exists wins; entries without a file name, or whose file is
    // missing, are passed over.
    for (const auto& entry : *images) {
        if (!entry.is_object()) continue;
        const std::string file = stringMember(entry, "filename");
        // The file name is the catalogue's own, but still must stay in its folder.
        if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos) continue;
        if (std::filesystem::is_regular_file(folder / file)) return folder / file;
    }
    return std::nullopt;
}

} // namespace platform::ui
