/*
 * Builds the app's links, composing those with a query from parts and keeping the two fixed ones
 * as shared objects.
 */
#include "MetronomeWidgets/Places/MetronomeDeepLink.h"

namespace metronome::MetronomeDeepLink {

using platform::foundation::URL;
using platform::foundation::URLComponents;

namespace {
constexpr std::string_view scheme = "metronome";
} // namespace

URL make(Host host, std::string_view subplace, const std::optional<platform::foundation::UUID>& preset) {
    URLComponents components;
    components.scheme = scheme;
    components.host = std::string(hostNames.name(host));
    // The subplace is added even when empty; the preset follows only when given.
    components.queryItems.push_back({"subplace", std::string(subplace)});
    if (preset) components.queryItems.push_back({"preset", preset->uuidString()});
    if (auto url = components.url()) return *url;
    return fallback();
}

const URL& fallback() {
    // Built on the first call, which C++ makes thread-safe, so the returned reference stays valid
    // afterwards.
    static const URL url("metronome://main");
    return url;
}

const URL& liveActivity() {
    static const URL url("metronome://live-activity");
    return url;
}

} // namespace metronome::MetronomeDeepLink
