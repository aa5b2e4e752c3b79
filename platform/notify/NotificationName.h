#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::notify {

// Where a notification travels on D-Bus: "a.b.c.member" is the signal `member` of interface
// "a.b.c" on the object path "/a/b/c".
struct BusSignal {
    std::string path;
    std::string interface;
    std::string member;

    bool operator==(const BusSignal&) const = default;
};

// Absent when the name cannot be a D-Bus signal (fewer than three elements, or an element that
// is empty, starts with a digit, or holds anything but letters, digits and '_').
[[nodiscard]] std::optional<BusSignal> busSignal(std::string_view notificationName);

} // namespace platform::notify
