#include "app/core/OpenedScreen.h"

#include <algorithm>

namespace app {
namespace {

// "%XX" escapes of a query value.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Both digits must exist and be hex, so "%41" gives 4 * 16 + 1 = 65, "A", while a cut-off
        // "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

OpenedScreen openedScreen(std::string_view url) {
    OpenedScreen opened{"main", std::nullopt, std::nullopt};
    constexpr std::string_view scheme = "metronome://";
    if (url.rfind(scheme, 0) != 0) return opened;
    std::string_view rest = url.substr(scheme.size());
    const auto queryStart = rest.find('?');
    // npos is the largest value, so min picks whichever delimiter exists, or the whole rest when
    // neither does.
    const std::string_view host = rest.substr(0, std::min(queryStart, rest.find('/')));
    if (host == "presets") opened.screen = "presets";
    if (host == "live-activity") opened.screen = "liveActivity";
    if (queryStart == std::string_view::npos) return opened;
    std::string_view query = rest.substr(queryStart + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const auto equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const std::string value = equals == std::string_view::npos ? "" : percentDecoded(item.substr(equals + 1));
        if (name == "subplace") opened.subplace = value;
        // Relies on the screen being settled above. A repeated name overwrites the earlier value.
        if (name == "preset" && opened.screen == "main") opened.preset = platform::foundation::UUID::parse(value);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return opened;
}

} // namespace app
