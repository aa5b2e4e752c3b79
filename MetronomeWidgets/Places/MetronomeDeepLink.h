#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/EnumTable.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"

namespace metronome {

// The "metronome://" links through which a tap opens the app.
namespace MetronomeDeepLink {

enum class Host { main, presets };

inline constexpr platform::foundation::EnumTable hostNames{std::array{
    std::pair{Host::main, std::string_view("main")},
    std::pair{Host::presets, std::string_view("presets")},
}};

// "metronome://<host>?subplace=<subplace>[&preset=<UUID>]", values percent-encoded; the
// fallback link when no URL can be formed.
platform::foundation::URL make(Host host, std::string_view subplace,
                               const std::optional<platform::foundation::UUID>& preset = std::nullopt);

// "metronome://main", made once per process.
const platform::foundation::URL& fallback();

// The Live Activity's link, with no query.
const platform::foundation::URL& liveActivity();

} // namespace MetronomeDeepLink
} // namespace metronome
