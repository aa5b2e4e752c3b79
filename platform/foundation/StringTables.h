#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/LocalizedStringResource.h"

namespace platform::foundation {

// Localized texts from string catalogues (`<Table>.xcstrings` in one folder, "Localizable" the
// default table), looked up by key, table and locale: the locale's own text, else its language's,
// else the development language's, else the key itself. A table is read on first use.
class StringTables {
public:
    explicit StringTables(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // With a count, a text that varies by plural takes the form the locale's plural rules choose
    // for it ("one", "few", "other", ...), else its "other" form.
    std::string string(const LocalizedStringResource& resource, const std::string& locale,
                       std::optional<std::int64_t> count = std::nullopt) const;

    // The text as shown: the resource's own text (its plural form chosen by its count), formatted
    // with its arguments. A text whose placeholders do not fit the arguments gives way to the
    // development language's, and that to the key.
    std::string text(const LocalizedStringResource& resource, const std::string& locale) const;

    // Every language some table of the folder has texts in ("en", "de", ...), sorted.
    std::vector<std::string> languages() const;

    // The plural category of a count in a locale ("one", "other", ...); "other" without ICU.
    static std::string pluralCategory(const std::string& locale, std::int64_t count);

private:
    struct Text {
        std::string text;
        // Plural category -> text, for texts that vary by plural.
        std::map<std::string, std::string> plural;
    };
    struct Table {
        std::string sourceLanguage = "en";
        // key -> language -> text
        std::map<std::string, std::map<std::string, Text>, std::less<>> texts;
    };
    const Table& table(const std::string& name) const;

    std::filesystem::path directory_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Table, std::less<>> tables_;
};

// A printf-style format with string arguments: "%@", "%lld", "%d" and "%%", also in positional
// form ("%1$@"). Absent when the placeholders do not match the arguments (too many, unknown
// conversions): the caller then falls back, and nothing reads past the arguments given.
[[nodiscard]] std::optional<std::string> formatString(const std::string& format,
                                                      const std::vector<std::string>& arguments);

} // namespace platform::foundation
