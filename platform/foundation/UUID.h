#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// A 128-bit identifier. Its text form is the 8-4-4-4-12 grouping of hexadecimal digits; parsing
// accepts either case, the text written is always upper case.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr UUID() = default;
    constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // Exactly 36 characters: 8-4-4-4-12 hexadecimal digits separated by hyphens.
    [[nodiscard]] static std::optional<UUID> parse(std::string_view text);

    // A new random identifier (version 4), as Foundation's UUID() makes.
    static UUID random();

    std::string uuidString() const;
    const Bytes& bytes() const { return bytes_; }

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

private:
    Bytes bytes_{};
};

} // namespace platform::foundation

template <>
struct std::hash<platform::foundation::UUID> {
    std::size_t operator()(const platform::foundation::UUID& uuid) const noexcept;
};
