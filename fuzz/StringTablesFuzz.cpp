// A string catalogue (.xcstrings) as the extension reads it from its resources: any file reads
// without misbehaving (a damaged one as empty), and every key it names is looked up in several
// locales and plural counts and formatted with arguments, its texts being hostile formats too.

#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/StringTables.h"

using platform::foundation::LocalizedStringResource;
using platform::foundation::StringTables;

namespace {

// A folder of this process's own for the catalogue, removed at exit.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "xcstrings-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The keys the catalogue names (at most a few), when it is JSON with a "strings" object.
std::vector<std::string> keysOf(std::string_view text) {
    std::vector<std::string> keys;
    try {
        const auto root = platform::json::parse(text);
        if (!root.is_object() || !root.contains("strings") || !root["strings"].is_object()) return keys;
        for (const auto& [key, value] : root["strings"].items()) {
            keys.push_back(key);
            if (keys.size() == 8) break;
        }
    } catch (const platform::json::DecodingError&) {
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folder folder;
    {
        std::ofstream out(folder.path / "Fuzz.xcstrings", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A new instance reads the file again.
    const StringTables tables(folder.path);

    const std::string_view input = fuzz::text(data, size);
    auto keys = keysOf(input);
    // A key the catalogue cannot name (it holds neither the key nor an escape) shows as itself.
    const bool absent =
        input.find("absent key") == std::string_view::npos && input.find('\\') == std::string_view::npos;
    keys.push_back("absent key");
    static const std::string locales[] = {"en", "de_DE", "fr", "ar", "ja_JP@calendar=japanese", "pt-BR", "", "@"};
    static const std::optional<std::int64_t> counts[] = {
        std::nullopt, 0, 1, 2, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    std::size_t round = 0;
    for (const auto& key : keys) {
        for (const auto& locale : locales) {
            const auto& count = counts[round++ % std::size(counts)];
            const LocalizedStringResource plain{key, "Fuzz", {}, count};
            const std::string text = tables.string(plain, locale, count);
            if (absent && key == keys.back()) FUZZ_CHECK(text == key);
            (void)tables.text(plain, locale);
            const LocalizedStringResource withArguments{key, "Fuzz", {"A", "%@", "12"}, count};
            const std::string formatted = tables.text(withArguments, locale);
            if (absent && key == keys.back()) FUZZ_CHECK(formatted == key);
        }
    }
    return 0;
}
