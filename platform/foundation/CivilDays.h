/*
 * Converts between Gregorian dates and day counts from 1970-01-01 in integer arithmetic alone.
 * Both directions use years that begin on 1 March and eras of 400 years, or 146097 days, so they
 * undo each other for valid dates, before 1970 as well.
 */
#pragma once

#include <cstdint>

namespace platform::foundation {

// Division rounding towards negative infinity; `b` is positive.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return a % b != 0 && a < 0 ? q - 1 : q;
}

// A day of the proleptic Gregorian calendar.
struct CivilDate {
    std::int64_t year;
    int month; // 1...12
    int day;   // 1...31
};

// Days since 1970-01-01 and back (Howard Hinnant's algorithms), for years within about ±2^40.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // January and February count towards the previous year, which puts the leap day last and keeps
    // the other months' offsets fixed.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    // Leap days come out before the division: day 1460 of an era is 29 February, and (1460 - 1) /
    // 365 gives year 3, where 1460 / 365 would give 4.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(daysFromCivil(1970, 1, 1) == 0 && daysFromCivil(2000, 3, 1) == 11017);
static_assert(civilFromDays(-1).year == 1969 && civilFromDays(-1).month == 12 && civilFromDays(-1).day == 31);

} // namespace platform::foundation
