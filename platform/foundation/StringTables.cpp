#include "platform/foundation/StringTables.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Json.h"

namespace platform::foundation {
namespace {

// The text of a localization: its string unit, or (for plural variations) the "other" form.
std::optional<std::string> unitText(const json::Decoder& localization) {
    if (auto unit = localization.optionalMember("stringUnit")) return unit->decode<std::string>("value");
    if (auto variations = localization.optionalMember("variations")) {
        if (auto plural = variations->optionalMember("plural")) {
            if (auto other = plural->optionalMember("other")) return unitText(*other);
        }
    }
    return std::nullopt;
}

} // namespace

const StringTables::Table& StringTables::table(const std::string& name) const {
    std::lock_guard lock(mutex_);
    if (const auto it = tables_.find(name); it != tables_.end()) return it->second;
    Table table;
    std::ifstream in(directory_ / (name + ".xcstrings"), std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        try {
            const auto root = json::parse(text.str());
            const json::Decoder catalogue(root);
            table.sourceLanguage = catalogue.decodeIfPresent<std::string>("sourceLanguage").value_or("en");
            for (const auto& [key, entry] : catalogue.member("strings").members()) {
                auto& languages = table.texts[key];
                const auto localizations = entry.optionalMember("localizations");
                if (!localizations) continue;
                for (const auto& [language, localization] : localizations->members()) {
                    if (auto value = unitText(localization)) languages[language] = *value;
                }
            }
        } catch (const json::DecodingError&) {
            table.texts.clear(); // a damaged catalogue reads as empty: keys show as themselves
        }
    }
    return tables_.emplace(name, std::move(table)).first->second;
}

std::string StringTables::string(const LocalizedStringResource& resource, const std::string& locale) const {
    const Table& t = table(resource.table.empty() ? "Localizable" : resource.table);
    const auto entry = t.texts.find(resource.key);
    if (entry == t.texts.end()) return resource.key;
    const auto& languages = entry->second;
    // "de_DE@calendar=..." -> "de_DE" -> "de" -> the development language.
    std::string name = locale.substr(0, locale.find_first_of("@."));
    for (const std::string& candidate : {name, name.substr(0, name.find_first_of("_-")), t.sourceLanguage}) {
        if (const auto it = languages.find(candidate); it != languages.end()) return it->second;
    }
    return resource.key;
}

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
        if (digits > i && digits < format.size() && format[digits] == '$') {
            const std::string number = format.substr(i, digits - i);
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
