#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform::foundation {

// A calendar in a time zone and a locale, like the platform's Calendar: start of day, day
// arithmetic, weekdays (1 = Sunday), date components and weekday names. It is the locale's own
// calendar (a Buddhist or Japanese one where the locale says so) and counts years as it does.
// Whatever it cannot compute (an instant outside its range, say) comes back absent.
//
// A value: copies are independent. One value is not for use by several threads at once.
//
// A Gregorian calendar is computed here from the system's time-zone files; any other calendar
// system (and whatever this cannot be sure of) is left to ICU, loaded only then.
class Calendar {
public:
    struct Components {
        std::optional<std::int64_t> year;
        std::optional<std::int64_t> month;
        std::optional<std::int64_t> day;
    };

    // `timeZone` is an IANA identifier (or the system calendar's, which may be the POSIX rule $TZ
    // holds); `locale` an identifier such as "en_US", "de_DE.UTF-8", "th_TH" or
    // "ja_JP@calendar=japanese". Absent when the time zone is unknown or the locale cannot be read.
    [[nodiscard]] static std::optional<Calendar> make(const std::string& timeZone, const std::string& locale);
    // The process's own: the time zone of $TZ (a zone's name or a POSIX rule such as
    // "EST5EDT,M3.2.0,M11.1.0"; else the one /etc/localtime links to), the locale of $LC_ALL,
    // $LC_MESSAGES or $LANG.
    static Calendar system();
    // Whether the calendar data knows the locale's language (a typo such as "xx_YY" it does not):
    // the languages the app ships without asking ICU, any other from ICU's locales. True when ICU
    // cannot be loaded to ask.
    static bool knowsLanguageOf(const std::string& locale);

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;
    ~Calendar();

    // The calendar system's name: "gregorian", "buddhist", "japanese", ...
    std::string identifier() const;
    std::string timeZoneIdentifier() const;
    std::string localeIdentifier() const;

    // 1 = Sunday ... 7 = Saturday.
    int firstWeekday() const;
    void setFirstWeekday(int weekday);

    // The first moment of the day: local midnight, or the first moment after it when midnight
    // does not exist (a daylight-saving change at midnight).
    [[nodiscard]] std::optional<Date> startOfDay(Date date) const;
    // The same wall-clock time `days` calendar days later (earlier when negative), counted by the
    // calendar's dates also across a day the zone skipped; a wall-clock time (or a whole day) that
    // did not happen gives the first moment after it.
    [[nodiscard]] std::optional<Date> addingDays(std::int64_t days, Date date) const;
    // The start of the day `days` calendar days after the day of `date`: the start of that day,
    // `days` days on, then the start of the day found. Not the same as adding days to a start of
    // day, which keeps its wall-clock time: after a day whose midnight the zone skipped (it
    // starts at 01:00), that would be 01:00 on every later day.
    [[nodiscard]] std::optional<Date> startOfDay(std::int64_t days, Date date) const;
    // 1 = Sunday, 2 = Monday, ..., 7 = Saturday.
    [[nodiscard]] std::optional<int> weekday(Date date) const;
    Components yearMonthDay(Date date) const;
    // False also when either day cannot be computed.
    bool isDateInSameDay(Date a, Date b) const;
    // What tells one calendar day from another: era, year, month, leap month and day. Two dates
    // are in the same day when theirs are equal; absent when it cannot be computed.
    using DayIdentity = std::array<std::int32_t, 5>;
    [[nodiscard]] std::optional<DayIdentity> dayIdentity(Date date) const;
    // Abbreviated weekday names in the locale, Sunday first.
    std::vector<std::string> shortWeekdaySymbols() const;

private:
    friend struct CalendarAccess;
    struct Impl;
    explicit Calendar(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Where the extension gets "the current calendar" from: a fresh value on every call.
class CalendarSource {
public:
    virtual ~CalendarSource() = default;
    virtual Calendar current() const = 0;
};

// Always the same calendar (copied on every call).
class FixedCalendarSource final : public CalendarSource {
public:
    explicit FixedCalendarSource(Calendar calendar) : calendar_(std::move(calendar)) {}
    Calendar current() const override { return calendar_; }

private:
    Calendar calendar_;
};

} // namespace platform::foundation
