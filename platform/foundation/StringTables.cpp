/*
 * Turns a key and a locale into display text, reading each string catalogue once and keeping it
 * for the life of the object. A request for text picks a language and perhaps a plural form, then
 * fits the arguments into the placeholders, falling back to the development language and finally
 * to the key. The table cache is the only state that changes after construction; one mutex guards
 * it, and it is locked only while a table is fetched or read. Plural rules come from ICU except
 * for English and German, which are decided here.
 */
#include "platform/foundation/StringTables.h"

#include <fstream>
#include <set>
#include <sstream>

#include "platform/foundation/ICULibrary.h"
#include "platform/foundation/Json.h"

namespace platform::foundation {
namespace {

std::optional<std::string> unitValue(const json::Decoder& localization) {
    if (auto unit = localization.optionalMember("stringUnit")) return unit->decode<std::string>("value");
    return std::nullopt;
}

} // namespace

// The set removes duplicates between tables and gives the sorted order. Passing an error_code to
// the iterator makes a folder that cannot be opened yield no languages instead of an exception.
std::vector<std::string> StringTables::languages() const {
    std::set<std::string> found;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(directory_, error)) {
        if (file.path().extension() != ".xcstrings") continue;
        const Table& read = table(file.path().stem().string());
        // The development language counts even if no entry lists a text for it.
        found.insert(read.sourceLanguage);
        for (const auto& [key, byLanguage] : read.texts) {
            for (const auto& [language, text] : byLanguage) found.insert(language);
        }
    }
    return {found.begin(), found.end()};
}

// The lock is held while the file is read, so two threads asking for the same table do not both
// parse it. The returned reference outlives the lock because map nodes do not move and no entry is
// erased or changed after insertion.
const StringTables::Table& StringTables::table(const std::string& name) const {
    std::lock_guard lock(mutex_);
    if (const auto it = tables_.find(name); it != tables_.end()) return it->second;
    Table table;
    std::ifstream in(directory_ / (name + ".xcstrings"), std::ios::binary);
    if (in) {
        std::ostringstream content;
        content << in.rdbuf();
        try {
            const auto root = json::parse(content.str());
            const json::Decoder catalogue(root);
            table.sourceLanguage = catalogue.decodeIfPresent<std::string>("sourceLanguage").value_or("en");
            for (const auto& [key, entry] : catalogue.member("strings").members()) {
                // The key is entered before its localizations are looked at, so a key without them
                // is still found; string() then runs out of languages and returns the key.
                auto& languages = table.texts[key];
                const auto localizations = entry.optionalMember("localizations");
                if (!localizations) continue;
                for (const auto& [language, localization] : localizations->members()) {
                    Text text;
                    if (auto value = unitValue(localization)) text.text = *value;
                    if (auto variations = localization.optionalMember("variations")) {
                        if (auto plural = variations->optionalMember("plural")) {
                            for (const auto& [category, form] : plural->members()) {
                                if (auto value = unitValue(form)) text.plural[category] = *value;
                            }
                        }
                    }
                    // A text that exists only in plural forms needs a plain one too, for calls
                    // without a count or with a category the catalogue lacks.
                    if (text.text.empty() && text.plural.count("other")) text.text = text.plural["other"];
                    languages[language] = std::move(text);
                }
            }
        } catch (const json::DecodingError&) {
            table.texts.clear(); // a damaged catalogue reads as empty: keys show as themselves
        }
    }
    // A file that could not be opened is stored as an empty table as well, so later calls do not
    // try the disk again.
    return tables_.emplace(name, std::move(table)).first->second;
}

std::string StringTables::string(const LocalizedStringResource& resource, const std::string& locale,
                                 std::optional<std::int64_t> count) const {
    const Table& t = table(resource.table.empty() ? "Localizable" : resource.table);
    const auto entry = t.texts.find(resource.key);
    if (entry == t.texts.end()) return resource.key;
    const auto& languages = entry->second;
    // "de_DE@calendar=..." -> "de_DE" -> "de" -> the development language.
    std::string name = locale.substr(0, locale.find_first_of("@."));
    // The first language with an entry wins, even if its text is empty. A locale without a region
    // gives the same candidate twice, which is harmless.
    for (const std::string& candidate : {name, name.substr(0, name.find_first_of("_-")), t.sourceLanguage}) {
        const auto it = languages.find(candidate);
        if (it == languages.end()) continue;
        const Text& text = it->second;
        if (count && !text.plural.empty()) {
            // The category follows the language of the text found, not the locale asked for. A
            // French locale that falls back to English with a count of 0 gets "other" by the
            // English rule, although French would choose "one".
            if (const auto form = text.plural.find(pluralCategory(candidate, *count)); form != text.plural.end()) {
                return form->second;
            }
        }
        return text.text;
    }
    return resource.key;
}

std::string StringTables::text(const LocalizedStringResource& resource, const std::string& locale) const {
    // Without arguments the text is not read as a format, so a text such as "100%" is returned as
    // it stands instead of failing on its lone percent sign.
    if (resource.arguments.empty()) return string(resource, locale, resource.pluralCount);
    if (auto text = formatString(string(resource, locale, resource.pluralCount), resource.arguments)) return *text;
    const std::string& source = table(resource.table.empty() ? "Localizable" : resource.table).sourceLanguage;
    if (auto text = formatString(string(resource, source, resource.pluralCount), resource.arguments)) return *text;
    return resource.key;
}

std::string StringTables::pluralCategory(const std::string& locale, std::int64_t count) {
    // English and German, the languages of the tables, share one rule for whole numbers: "one"
    // for 1 (the rules read the number's absolute value), "other" for the rest. Knowing it here
    // keeps ICU unloaded for them.
    const std::string language = locale.substr(0, locale.find_first_of("_-@."));
    if (language == "en" || language == "de") return count == 1 || count == -1 ? "one" : "other";
    const icu::Library* api = icu::library();
    if (api == nullptr) return "other";
    UErrorCode status = U_ZERO_ERROR;
    UPluralRules* rules = api->openPluralRules(locale.c_str(), &status);
    if (U_FAILURE(status) || rules == nullptr) return "other";
    UChar keyword[32] = {};
    const std::int32_t length = api->selectPlural(rules, static_cast<double>(count), keyword,
                                                  static_cast<std::int32_t>(std::size(keyword)), &status);
    // Closed before the result is checked, so the rules are released on failure too.
    api->closePluralRules(rules);
    // A length equal to the buffer's size is refused as well, as it leaves no room for the
    // terminator.
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<std::int32_t>(std::size(keyword))) return "other";
    // Plural keywords are ASCII.
    std::string category;
    for (std::int32_t i = 0; i < length; ++i) category += static_cast<char>(keyword[i]);
    return category;
}

// Arguments arrive as finished strings, so a conversion is checked but does not alter them. Only
// placeholders without a position advance `next`: "%2$@ of %lld" with {"a", "b"} gives "b of a".
// Arguments left unused are no error.
std::optional<std::string> formatString(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i >= format.size()) return std::nullopt;
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        // An optional position "N$".
        std::size_t index = next;
        std::size_t digits = i;
        while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
        // Digits without a "$" are not skipped, so a width as in "%5d" reaches the conversion
        // check as '5' and is refused.
        if (digits > i && digits < format.size() && format[digits] == '$') {
            const std::string number = format.substr(i, digits - i);
            // Three digits at most keep std::stoi within the range of int.
            if (number.size() > 3) return std::nullopt;
            index = static_cast<std::size_t>(std::stoi(number));
            if (index == 0) return std::nullopt;
            --index;
            i = digits + 1;
        } else {
            ++next;
        }
        // The conversion: @, d, i, u, or ld / lld / lu / llu.
        std::size_t length = 0;
        while (i + length < format.size() && format[i + length] == 'l' && length < 2) ++length;
        if (i + length >= format.size()) return std::nullopt;
        const char conversion = format[i + length];
        if (conversion != '@' && conversion != 'd' && conversion != 'i' && conversion != 'u') return std::nullopt;
        if (conversion == '@' && length > 0) return std::nullopt;
        i += length;
        if (index >= arguments.size()) return std::nullopt;
        out += arguments[index];
    }
    return out;
}

} // namespace platform::foundation
