/*
 * Maps a dotted name to its D-Bus address: it splits at the dots, checks every element, then takes
 * the last as the member and joins the rest into both interface and path.
 */
#include "platform/notify/NotificationName.h"

#include <vector>

namespace platform::notify {
namespace {

bool isElement(std::string_view element) {
    if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return false;
    for (const char c : element) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

} // namespace

std::optional<BusSignal> busSignal(std::string_view name) {
    // D-Bus limits interface and member names to 255 bytes.
    if (name.size() > 255) return std::nullopt;
    std::vector<std::string_view> elements;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        // Leading, trailing or doubled dots yield empty elements, which isElement rejects later:
        // "a..b" splits into "a", "" and "b".
        elements.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Two elements would leave an interface of one, and D-Bus requires at least two there.
    if (elements.size() < 3) return std::nullopt;
    for (const auto element : elements) {
        if (!isElement(element)) return std::nullopt;
    }
    BusSignal signal;
    signal.member = std::string(elements.back());
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
        if (i > 0) signal.interface += '.';
        signal.interface += elements[i];
        signal.path += '/';
        signal.path += elements[i];
    }
    return signal;
}

} // namespace platform::notify
