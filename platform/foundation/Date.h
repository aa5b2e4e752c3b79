#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// An absolute instant, counted like Foundation's Date: seconds (with a fraction) since
// 2001-01-01T00:00:00Z, the "reference date".
class Date {
public:
    // Seconds between 1970-01-01T00:00:00Z and the reference date.
    static constexpr double unixEpochOffset = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}

    static constexpr Date fromUnix(double secondsSince1970) { return Date(secondsSince1970 - unixEpochOffset); }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + unixEpochOffset; }
    // Seconds from `other` to this date; negative when this date is earlier.
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }

    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    constexpr Date operator+(double seconds) const { return addingTimeInterval(seconds); }

    constexpr bool operator==(const Date&) const = default;
    constexpr auto operator<=>(const Date&) const = default;

    // ISO-8601 in UTC with milliseconds, e.g. "2026-01-01T00:00:00.000Z". The fraction is
    // truncated towards the past, so a text never shows a later instant than the date.
    // Years outside 0000...9999 use the expanded form ("+12345-..."); instants too far out for
    // any calendar arithmetic are written at the nearest end of the supported range.
    std::string isoString() const;

    // Parses the ISO-8601 forms a person types: "2026-01-01T10:00:00Z",
    // "2026-01-01T10:00:00.250+01:00", "2026-01-01T10:00Z"; years 0001...9999.
    [[nodiscard]] static std::optional<Date> parseISO8601(std::string_view text);

    // Parses a person's time: ISO-8601 as above, or Unix seconds as a decimal number.
    [[nodiscard]] static std::optional<Date> parse(std::string_view text);

private:
    double seconds_ = 0;
};

} // namespace platform::foundation
