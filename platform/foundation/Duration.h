#pragma once

#include <compare>
#include <cstdint>

namespace platform::foundation {

// A span of time as whole seconds plus attoseconds (10^-18 s), like the platform's Duration.
// Both parts carry the same sign.
struct Duration {
    std::int64_t seconds = 0;
    std::int64_t attoseconds = 0;

    static constexpr Duration ofSeconds(std::int64_t s) { return {s, 0}; }

    constexpr bool operator==(const Duration&) const = default;
    constexpr auto operator<=>(const Duration&) const = default;
};

} // namespace platform::foundation
