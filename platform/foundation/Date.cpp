/*
 * Turns instants into ISO-8601 text and typed text back into instants. Both directions work in
 * Unix seconds and go through the day count of civilFromDays and daysFromCivil, with the time of
 * day handled apart from it. Reading moves a cursor over the text: each step consumes what it
 * expects or ends the parse with no value, and the date and time fields are range-checked only
 * once the whole text has been read. Date::parse tries the ISO form first and falls back to a
 * plain number.
 */
#include "platform/foundation/Date.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/foundation/CivilDays.h"

namespace platform::foundation {
namespace {

constexpr bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1...12, since it indexes the table; February gives 29 for 2024 and 28 for 1900.
constexpr unsigned daysInMonth(std::int64_t y, unsigned m) {
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// About ±3 million years around 1970: far beyond any real date, small enough that the
// millisecond count stays exact in a double and in 64-bit integers.
constexpr double maxFormattableUnixSeconds = 1e14;

// A tiny cursor over the text being parsed.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool atEnd() const { return pos == text.size(); }
    // The '\0' at the end matches none of the characters the parser looks for, so take() fails
    // there without a check of its own.
    char peek() const { return atEnd() ? '\0' : text[pos]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos;
        return true;
    }
    // Exactly `count` decimal digits.
    [[nodiscard]] std::optional<unsigned> digits(std::size_t count) {
        // pos never passes the size, so the subtraction cannot wrap. On failure pos stays where it
        // was.
        if (text.size() - pos < count) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        pos += count;
        return value;
    }
};

} // namespace

std::string Date::isoString() const {
    double unixSeconds = timeIntervalSince1970();
    // NaN would pass both comparisons below unchanged, and converting it to an integer is
    // undefined, so it is written as the start of 1970.
    if (std::isnan(unixSeconds)) unixSeconds = 0;
    if (unixSeconds > maxFormattableUnixSeconds) unixSeconds = maxFormattableUnixSeconds;
    if (unixSeconds < -maxFormattableUnixSeconds) unixSeconds = -maxFormattableUnixSeconds;

    const auto millis = static_cast<std::int64_t>(std::floor(unixSeconds * 1000.0));
    const std::int64_t msPerDay = 86'400'000;
    std::int64_t days = millis / msPerDay;
    std::int64_t msOfDay = millis % msPerDay;
    // Integer division truncates towards zero, so an instant before 1970 needs a borrow: -1 ms
    // gives day 0 and -1, which becomes day -1 and 86399999, that is 23:59:59.999.
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    const CivilDate civil = civilFromDays(days);
    const auto hour = msOfDay / 3'600'000;
    const auto minute = msOfDay / 60'000 % 60;
    const auto second = msOfDay / 1000 % 60;
    const auto ms = msOfDay % 1000;

    if (civil.year >= 0 && civil.year <= 9999) {
        // The usual form, digit by digit: a printed timeline holds dozens of dates.
        std::string text = "0000-00-00T00:00:00.000Z";
        // `end` is the position just past the field, which is filled from its last digit: put(23,
        // 7, 3) writes 007 at positions 20 to 22.
        const auto put = [&text](std::size_t end, std::int64_t value, int digits) {
            for (int i = 1; i <= digits; ++i, value /= 10)
                text[end - static_cast<std::size_t>(i)] = char('0' + value % 10);
        };
        put(4, civil.year, 4);
        put(7, civil.month, 2);
        put(10, civil.day, 2);
        put(13, hour, 2);
        put(16, minute, 2);
        put(19, second, 2);
        put(23, ms, 3);
        return text;
    }
    char year[24];
    // The width counts the sign, so at least five digits follow it: -1 becomes -00001.
    std::snprintf(year, sizeof year, "%+06lld", static_cast<long long>(civil.year));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ", year, civil.month, civil.day,
                  static_cast<long long>(hour), static_cast<long long>(minute), static_cast<long long>(second),
                  static_cast<long long>(ms));
    return buffer;
}

std::optional<Date> Date::parseISO8601(std::string_view text) {
    Cursor in{text};
    const auto year = in.digits(4);
    if (!year || !in.take('-')) return std::nullopt;
    const auto month = in.digits(2);
    if (!month || !in.take('-')) return std::nullopt;
    const auto day = in.digits(2);
    if (!day || !(in.take('T') || in.take('t'))) return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour || !in.take(':')) return std::nullopt;
    const auto minute = in.digits(2);
    if (!minute) return std::nullopt;

    unsigned second = 0;
    double fraction = 0;
    if (in.take(':')) {
        const auto s = in.digits(2);
        if (!s) return std::nullopt;
        second = *s;
        if (in.take('.') || in.take(',')) {
            const std::size_t start = in.pos;
            while (!in.atEnd() && in.peek() >= '0' && in.peek() <= '9') ++in.pos;
            if (in.pos == start) return std::nullopt;
            // "0.<digits>" read as one number, so the fraction is the nearest double.
            const std::string digits = "0." + std::string(text.substr(start, in.pos - start));
            std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
        }
    }

    int offsetMinutes = 0;
    if (in.take('Z') || in.take('z')) {
        // UTC
    } else if (in.peek() == '+' || in.peek() == '-') {
        const int sign = in.peek() == '-' ? -1 : 1;
        ++in.pos;
        const auto offHours = in.digits(2);
        if (!offHours) return std::nullopt;
        // The colon is optional: +0100 and +01:00 read alike.
        in.take(':');
        const auto offMinutes = in.digits(2);
        if (!offMinutes || *offHours > 23 || *offMinutes > 59) return std::nullopt;
        offsetMinutes = sign * static_cast<int>(*offHours * 60 + *offMinutes);
    } else {
        return std::nullopt; // a time without a zone is ambiguous
    }
    if (!in.atEnd()) return std::nullopt;

    // The order matters: the month is tested before daysInMonth() uses it as an index.
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(*year, static_cast<int>(*month), static_cast<int>(*day));
    // Local time is ahead of UTC by the offset, so the offset is subtracted: 10:00+01:00 is
    // 09:00Z.
    const double unixSeconds =
        static_cast<double>(days * 86400 + std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + second) +
        fraction - offsetMinutes * 60.0;
    return Date::fromUnix(unixSeconds);
}

std::optional<Date> Date::parse(std::string_view text) {
    // Four digits without a dash fail as ISO and are read as seconds: 2026 is
    // 1970-01-01T00:33:46Z.
    if (auto iso = parseISO8601(text)) return iso;
    double unixSeconds = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // One sign at most: "+5" is 5, "+-5" is no number.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    const auto [end, error] = std::from_chars(first, last, unixSeconds);
    // from_chars also reads inf and nan, and stops at the first character it cannot use, so both
    // the finite test and the end test are needed.
    if (error != std::errc() || end != last || first == last || !std::isfinite(unixSeconds)) return std::nullopt;
    // Years 0001...9999, as for the ISO form.
    if (unixSeconds < -62135596800.0 || unixSeconds >= 253402300800.0) return std::nullopt;
    return Date::fromUnix(unixSeconds);
}

} // namespace platform::foundation
