#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"

namespace host {

// The findings a project knows and accepts, so that `check` reports only new ones. A baseline is
// a JSON array of entries; each names the findings it holds by their variant, element and kind
// (never their position) and says why it holds them:
//     {"finding": "cutToNothing", "presentation": "minimal", "dynamicType": ["xxLarge", "xxxLarge"],
//      "subject": "120", "why": "..."}
// A member is one value or a list of values, any of which matches; a member left out matches
// every value. "subject" matches the finding's first subject (the text, or what the element is).
class CheckBaseline {
public:
    // Throws platform::foundation::Error: failed when the file cannot be read, invalid (naming
    // the entry) for a file that is not such an array, an unknown member or an entry without its
    // reason.
    static CheckBaseline read(const std::filesystem::path& file);
    static CheckBaseline parse(const std::string& text);

    // Whether a finding, as `check` prints it, is one of the baseline's.
    bool holds(const platform::json::Json& finding) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Condition {
        std::string member;
        std::vector<std::string> values;
    };
    struct Entry {
        std::vector<Condition> conditions;
    };
    std::vector<Entry> entries_;
};

} // namespace host
