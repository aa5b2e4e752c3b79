/*
 * Checks the parts of a URL, then joins them from left to right into one text. A single encoder
 * does the escaping for host, path and query, and each passes its own predicate for the characters
 * that may stand as they are. The predicates build on one another, so a change to the query's set
 * also changes the path's.
 */
#include "platform/foundation/URL.h"

namespace platform::foundation {
namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The sub-delimiters and other characters RFC 3986 lets a query carry as they are, less those
// that separate query items.
bool isQueryLiteral(char c) {
    return isUnreserved(c) || c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == ',' ||
           c == ';' || c == ':' || c == '@' || c == '/' || c == '?';
}

bool isHostLiteral(char c) {
    return isUnreserved(c) || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=';
}

// Leaves out "?" because a literal one would end the path and begin the query: "/a?b" becomes
// "/a%3Fb".
bool isPathLiteral(char c) {
    return isQueryLiteral(c) && c != '?';
}

template <class Allowed>
std::string percentEncoded(std::string_view text, Allowed allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (allowed(c)) {
            out += c;
        } else {
            // Plain char may be signed, and a negative value would index outside the digit table.
            // Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme[0])) return false;
    for (const char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

} // namespace

std::string percentEncodedQueryComponent(std::string_view text) {
    return percentEncoded(text, isQueryLiteral);
}

std::optional<URL> URLComponents::url() const {
    if (!isValidScheme(scheme)) return std::nullopt;
    if (host && !path.empty() && path[0] != '/') return std::nullopt;
    std::string text = scheme + ":";
    if (host) text += "//" + percentEncoded(*host, isHostLiteral);
    text += percentEncoded(path, isPathLiteral);
    if (!queryItems.empty()) {
        text += '?';
        bool first = true;
        for (const auto& item : queryItems) {
            if (!first) text += '&';
            first = false;
            text += percentEncodedQueryComponent(item.name);
            // An absent value writes just "name", while an empty one writes "name=".
            if (item.value) text += "=" + percentEncodedQueryComponent(*item.value);
        }
    }
    return URL(std::move(text));
}

} // namespace platform::foundation
