#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// Text made safe inside HTML or XML, in content and in double-quoted attributes.
inline std::string escapedMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace platform::foundation
