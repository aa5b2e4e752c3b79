/*
 * Checks calendar arithmetic against fixed instants, mostly written as UTC text and read in a
 * named zone. The cases gather where days are not 24 hours long, where midnight does not exist,
 * where the locale brings another calendar, and where no answer is possible. Results that can fail
 * are optional, and the tests dereference them only where an answer is expected.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/foundation/Calendar.h"

using platform::foundation::Calendar;
using platform::foundation::Date;

namespace {

// For literals known to be valid: the parsed result is dereferenced without a check.
Date at(const char* iso) {
    return *Date::parseISO8601(iso);
}

// For zones and locales that must be accepted; a refused zone is tested on Calendar::make
// directly. An ASSERT could not be used here, as it returns no value.
Calendar calendar(const char* zone, const char* locale = "en_US") {
    auto c = Calendar::make(zone, locale);
    EXPECT_TRUE(c) << zone << " " << locale;
    return *c;
}

} // namespace

TEST(Calendar, StartOfDayIsLocalMidnightOrTheFirstMomentAfterIt) {
    const struct {
        const char* zone;
        const char* moment;
        const char* start;
    } cases[] = {
        {"UTC", "2026-01-01T15:00:00Z", "2026-01-01T00:00:00.000Z"},
        {"Europe/Berlin", "2026-01-01T15:00:00Z", "2025-12-31T23:00:00.000Z"},
        {"America/New_York", "2026-03-08T12:00:00Z", "2026-03-08T05:00:00.000Z"}, // a 23-hour day
        {"America/New_York", "2026-11-01T12:00:00Z", "2026-11-01T04:00:00.000Z"}, // a 25-hour day
        // Sao Paulo skipped its midnight on 2018-11-04: the day starts at 01:00 (-02:00).
        {"America/Sao_Paulo", "2018-11-04T12:00:00Z", "2018-11-04T03:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calendar(c.zone).startOfDay(at(c.moment))->isoString(), c.start) << c.zone << " " << c.moment;
    }
}

TEST(Calendar, DayArithmeticKeepsTheWallClock) {
    const auto newYork = calendar("America/New_York");
    // Across the spring change: midnight to midnight is 23 hours.
    const auto start = *newYork.startOfDay(at("2026-03-08T12:00:00Z"));
    // From 05:00Z (-05:00) to 04:00Z the next day (-04:00).
    EXPECT_EQ(newYork.addingDays(1, start)->timeIntervalSince(start), 23 * 3600);
    EXPECT_EQ(newYork.addingDays(-1, start)->timeIntervalSince(start), -24 * 3600);
    // Into the skipped midnight of Sao Paulo.
    const auto saoPaulo = calendar("America/Sao_Paulo");
    // The 3rd begins at 03:00Z (-03:00). The 4th has no 00:00, so the result is 01:00 at -02:00,
    // again 03:00Z.
    EXPECT_EQ(saoPaulo.addingDays(1, *saoPaulo.startOfDay(at("2018-11-03T12:00:00Z")))->isoString(),
              "2018-11-04T03:00:00.000Z");
    EXPECT_FALSE(newYork.addingDays(INT64_MAX, start));
    // Fits in 64 bits but not in 32, so a narrowed count would give a wrong date instead of none.
    EXPECT_FALSE(newYork.addingDays(3'000'000'000, start));
}

TEST(Calendar, WeekdaysComponentsAndSameDay) {
    const auto utc = calendar("UTC");
    EXPECT_EQ(utc.weekday(at("2025-06-01T12:00:00Z")), 1); // a Sunday
    EXPECT_EQ(utc.weekday(at("2025-06-02T12:00:00Z")), 2);
    const auto ymd = utc.yearMonthDay(at("2025-06-02T23:59:59Z"));
    EXPECT_EQ(ymd.year, 2025);
    EXPECT_EQ(ymd.month, 6);
    EXPECT_EQ(ymd.day, 2);
    EXPECT_TRUE(utc.isDateInSameDay(at("2025-06-02T00:00:00Z"), at("2025-06-02T23:59:59Z")));
    EXPECT_FALSE(utc.isDateInSameDay(at("2025-06-02T00:00:00Z"), at("2025-06-03T00:00:00Z")));
    // 23:59:59Z is already 08:59:59 the next morning in Tokyo (+09:00).
    EXPECT_EQ(calendar("Asia/Tokyo").yearMonthDay(at("2025-06-02T23:59:59Z")).day, 3);
    EXPECT_EQ(utc.yearMonthDay(at("0999-03-04T00:00:00Z")).year, 999);
}

TEST(Calendar, UsesTheLocalesOwnCalendarAndNames) {
    const auto thai = calendar("Asia/Bangkok", "th_TH");
    EXPECT_EQ(thai.identifier(), "buddhist");
    // The Buddhist year runs 543 ahead: 2025 + 543.
    EXPECT_EQ(thai.yearMonthDay(at("2025-06-02T12:00:00Z")).year, 2568);
    const auto japanese = calendar("Asia/Tokyo", "ja_JP@calendar=japanese");
    EXPECT_EQ(japanese.identifier(), "japanese");
    EXPECT_EQ(japanese.yearMonthDay(at("2025-06-02T12:00:00Z")).year, 7); // Reiwa 7
    EXPECT_EQ(calendar("UTC", "en_US.UTF-8").shortWeekdaySymbols(),
              (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    // The names start with Sunday, so index 1 is Monday, also in a locale whose week starts on
    // Monday.
    EXPECT_EQ(calendar("UTC", "de_DE").shortWeekdaySymbols().at(1), "Mo.");
}

TEST(Calendar, WhatCannotBeComputedIsAbsent) {
    const auto utc = calendar("UTC");
    // Finite but far out of range, then not numbers to compute with at all. Such a date is not
    // even in the same day as itself.
    for (const double t : {1e300, -1e300, double(NAN), double(INFINITY)}) {
        EXPECT_FALSE(utc.startOfDay(Date(t)));
        EXPECT_FALSE(utc.weekday(Date(t)));
        EXPECT_FALSE(utc.addingDays(1, Date(t)));
        EXPECT_FALSE(utc.yearMonthDay(Date(t)).year);
        EXPECT_FALSE(utc.isDateInSameDay(Date(t), Date(t)));
    }
    EXPECT_FALSE(Calendar::make("Mars/Olympus_Mons", "en_US"));
}

TEST(Calendar, FirstWeekdayIsSettable) {
    auto c = calendar("UTC");
    c.setFirstWeekday(2);
    EXPECT_EQ(c.firstWeekday(), 2);
    // A copy keeps its own first weekday when the original changes.
    const Calendar copy = c;
    c.setFirstWeekday(1);
    EXPECT_EQ(copy.firstWeekday(), 2);
}
