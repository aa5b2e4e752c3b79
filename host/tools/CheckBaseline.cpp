/*
 * Reads a JSON array of accepted findings into entries of conditions and tests findings against
 * them: an entry holds a finding when each of its conditions lists the finding's value, and one
 * such entry is enough. read loads the text and leaves the format to parse, which stops at the
 * first bad entry. Nothing changes the entries after parsing, and their order does not affect the
 * answer.
 */
#include "host/tools/CheckBaseline.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace host {

using platform::foundation::Error;
using platform::json::Json;

namespace {

// What an entry may name: the members of a finding that say what and where it is, not its frame.
constexpr std::array matchable{"finding", "device",     "kind",        "family", "presentation",
                               "mode",    "appearance", "dynamicType", "locale", "subject"};

// A message of several parts.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const auto part : parts) out.append(part);
    return out;
}

} // namespace

CheckBaseline CheckBaseline::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that did not open shows here. An empty one passes, since copying nothing marks `text`
    // and not `in`; parse then refuses it.
    if (!in) throw Error::invalid("baseline", "cannot read " + file.string());
    try {
        return parse(text.str());
    } catch (const Error& e) {
        throw Error::invalid("baseline", file.string() + ": " + e.message());
    }
}

CheckBaseline CheckBaseline::parse(const std::string& text) {
    // The false keeps the parser from throwing: bad syntax comes back as a discarded value.
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        throw Error::invalid("baseline", "not a JSON array of entries");
    }
    CheckBaseline baseline;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const Json& item = document[i];
        const std::string where = "entry " + std::to_string(i + 1);
        if (!item.is_object()) throw Error::invalid("baseline", where + " is not an object");
        const auto why = item.find("why");
        if (why == item.end() || !why->is_string() || why->get<std::string>().empty()) {
            throw Error::invalid("baseline", where + " does not say why (\"why\")");
        }
        Entry entry;
        for (const auto& [member, value] : item.items()) {
            const std::string quoted = "\"" + member + "\"";
            if (member == "why") continue;
            // Ignoring an unknown member would widen the entry: with a misspelt "family" it would
            // match findings of every family.
            if (std::find(matchable.begin(), matchable.end(), member) == matchable.end()) {
                throw Error::invalid("baseline", joined({where, " names ", quoted, ", which no finding has"}));
            }
            Condition condition{member, {}};
            // A single value becomes a list of one, so "120" and ["120"] are read alike.
            const Json values = value.is_array() ? value : Json::array({value});
            for (const auto& v : values) {
                if (!v.is_string()) throw Error::invalid("baseline", joined({where, ": ", quoted, " must be text"}));
                condition.values.push_back(v.get<std::string>());
            }
            // An empty list would match no finding, so its entry could never hold one.
            if (condition.values.empty()) throw Error::invalid("baseline", joined({where, ": ", quoted, " is empty"}));
            entry.conditions.push_back(std::move(condition));
        }
        baseline.entries_.push_back(std::move(entry));
    }
    return baseline;
}

bool CheckBaseline::holds(const Json& finding) const {
    // A member that is missing or not text reads as "", which meets just a condition that lists
    // "".
    const auto value = [&](const std::string& member) -> std::string {
        if (member == "subject") {
            const auto subjects = finding.find("subjects");
            return subjects != finding.end() && !subjects->empty() ? subjects->front().get<std::string>() : "";
        }
        const auto it = finding.find(member);
        return it != finding.end() && it->is_string() ? it->get<std::string>() : "";
    };
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        // An entry with nothing but its reason has no conditions, and so matches every finding.
        return std::all_of(entry.conditions.begin(), entry.conditions.end(), [&](const Condition& c) {
            const std::string actual = value(c.member);
            return std::find(c.values.begin(), c.values.end(), actual) != c.values.end();
        });
    });
}

} // namespace host
