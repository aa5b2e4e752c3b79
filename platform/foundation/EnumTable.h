#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace platform::foundation {

// The one place where an enumeration meets its names: a constexpr table of (case, name) pairs,
// read in both directions.
template <class E, std::size_t N>
struct EnumTable {
    std::array<std::pair<E, std::string_view>, N> entries;

    constexpr std::string_view name(E value) const {
        for (const auto& [e, n] : entries) {
            if (e == value) return n;
        }
        return {};
    }
    [[nodiscard]] constexpr std::optional<E> parse(std::string_view text) const {
        for (const auto& [e, n] : entries) {
            if (n == text) return e;
        }
        return std::nullopt;
    }
    constexpr auto begin() const { return entries.begin(); }
    constexpr auto end() const { return entries.end(); }
};

template <class E, std::size_t N>
EnumTable(std::array<std::pair<E, std::string_view>, N>) -> EnumTable<E, N>;

} // namespace platform::foundation
