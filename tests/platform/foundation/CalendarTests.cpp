#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/CalendarInternal.h"
#include "platform/foundation/TimeZone.h"
#include "tests/Process.h"
#include "tests/platform/foundation/ZoneNames.h"

using platform::foundation::Calendar;
using platform::foundation::CalendarAccess;
using platform::foundation::Date;
using platform::foundation::TimeZone;

namespace {

Date at(const char* iso) {
    return *Date::parseISO8601(iso);
}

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
    EXPECT_EQ(newYork.addingDays(1, start)->timeIntervalSince(start), 23 * 3600);
    EXPECT_EQ(newYork.addingDays(-1, start)->timeIntervalSince(start), -24 * 3600);
    // Into the skipped midnight of Sao Paulo.
    const auto saoPaulo = calendar("America/Sao_Paulo");
    EXPECT_EQ(saoPaulo.addingDays(1, *saoPaulo.startOfDay(at("2018-11-03T12:00:00Z")))->isoString(),
              "2018-11-04T03:00:00.000Z");
    EXPECT_FALSE(newYork.addingDays(INT64_MAX, start));
    EXPECT_FALSE(newYork.addingDays(3'000'000'000, start));
}

// Days are calendar days, also where a zone skipped a whole one: native and ICU alike.
TEST(Calendar, DayArithmeticAcrossASkippedDay) {
    const struct {
        const char* zone;
        const char* from;
        std::int64_t days;
        const char* to;
    } cases[] = {
        // Kiritimati skipped 1994-12-31: Sunday 1995-01-01 (+14) back to Monday 1994-12-26 (-10).
        {"Pacific/Kiritimati", "1994-12-31T10:00:00Z", -6, "1994-12-26T10:00:00.000Z"},
        {"Pacific/Kiritimati", "1994-12-26T10:00:00Z", 6, "1994-12-31T10:00:00.000Z"},
        {"Pacific/Kiritimati", "1994-12-30T22:00:00Z", 2, "1994-12-31T22:00:00.000Z"},
        // Into the skipped day: the moment it would have begun is the next day's start.
        {"Pacific/Kiritimati", "1994-12-30T22:00:00Z", 1, "1994-12-31T10:00:00.000Z"},
        // Apia skipped 2011-12-30; Saturday the 31st (+14) back to Monday the 26th (-10).
        {"Pacific/Apia", "2011-12-30T10:00:00Z", -5, "2011-12-26T10:00:00.000Z"},
        {"Pacific/Apia", "2011-12-29T10:00:00Z", 2, "2011-12-30T10:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const auto native = Calendar::make(c.zone, "en_US");
        const auto icu = CalendarAccess::makeWithICU(c.zone, "en_US");
        ASSERT_TRUE(native && icu);
        EXPECT_EQ(native->addingDays(c.days, at(c.from))->isoString(), c.to) << c.zone << " " << c.from;
        EXPECT_EQ(icu->addingDays(c.days, at(c.from))->isoString(), c.to) << c.zone << " " << c.from << " (ICU)";
    }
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
    EXPECT_EQ(calendar("Asia/Tokyo").yearMonthDay(at("2025-06-02T23:59:59Z")).day, 3);
    EXPECT_EQ(utc.yearMonthDay(at("0999-03-04T00:00:00Z")).year, 999);
}

TEST(Calendar, UsesTheLocalesOwnCalendarAndNames) {
    const auto thai = calendar("Asia/Bangkok", "th_TH");
    EXPECT_EQ(thai.identifier(), "buddhist");
    EXPECT_EQ(thai.yearMonthDay(at("2025-06-02T12:00:00Z")).year, 2568);
    const auto japanese = calendar("Asia/Tokyo", "ja_JP@calendar=japanese");
    EXPECT_EQ(japanese.identifier(), "japanese");
    EXPECT_EQ(japanese.yearMonthDay(at("2025-06-02T12:00:00Z")).year, 7); // Reiwa 7
    EXPECT_EQ(calendar("UTC", "en_US.UTF-8").shortWeekdaySymbols(),
              (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    EXPECT_EQ(calendar("UTC", "de_DE").shortWeekdaySymbols().at(1), "Mo.");
}

TEST(Calendar, WhatCannotBeComputedIsAbsent) {
    const auto utc = calendar("UTC");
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
    const Calendar copy = c;
    c.setFirstWeekday(1);
    EXPECT_EQ(copy.firstWeekday(), 2);
}

namespace {

std::string text(const std::optional<Date>& date) {
    return date ? date->isoString() : "-";
}

// Everything a calendar computes for one instant, in one line.
std::string describe(const Calendar& calendar, Date date) {
    std::ostringstream out;
    out << "start " << text(calendar.startOfDay(date));
    for (const int days : {1, -1, 7, -7, 400, -400})
        out << " " << days << ": " << text(calendar.addingDays(days, date));
    out << " weekday " << calendar.weekday(date).value_or(0);
    const auto ymd = calendar.yearMonthDay(date);
    out << " ymd " << ymd.year.value_or(0) << "-" << ymd.month.value_or(0) << "-" << ymd.day.value_or(0);
    if (const auto day = calendar.dayIdentity(date)) {
        out << " day";
        for (const auto part : *day) out << " " << part;
    }
    return out.str();
}

Date fromMillis(double ms) {
    return Date::fromUnix(ms / 1000.0);
}

double millisOfYear(double year) {
    return (year - 1970) * 365.2425 * 86400000.0;
}

} // namespace

// The native Gregorian calendar against ICU's, zone by zone: pseudo-random instants (with
// fractions of a millisecond) and every change of offset, each to the millisecond before and after.
TEST(Calendar, NativeGregorianCalendarComputesWhatICUComputes) {
    // ICU 72 carries the tz data of 2022e, the system a later release: where the two disagree the
    // comparison stops (Morocco's predicted changes from 2023 on have moved since). The last
    // instant leaves room for adding 400 days.
    const struct {
        const char* zone;
        double fromYear, toYear;
    } zones[] = {
        {"UTC", -1000, 3000},
        {"Europe/Berlin", -1000, 3000},
        {"America/New_York", -1000, 3000},
        {"America/Sao_Paulo", -1000, 3000},   // a skipped midnight on 2018-11-04
        {"Pacific/Kiritimati", -1000, 3000},  // skipped 1994-12-31
        {"Pacific/Apia", -1000, 3000},        // skipped 2011-12-30
        {"Australia/Lord_Howe", -1000, 3000}, // half an hour of daylight-saving time
        {"Asia/Kathmandu", -1000, 3000},      // +05:45
        {"America/St_Johns", -1000, 3000},    // -03:30, changes at midnight until 2011
        {"Africa/Casablanca", -1000, 2021.8}, // daylight-saving time suspended each Ramadan
        {"Europe/Dublin", -1000, 3000},       // negative daylight-saving time in its files
        {"Antarctica/Troll", -1000, 3000},    // a change of two hours
    };
    std::mt19937_64 random(2026);
    int failures = 0;
    for (const auto& z : zones) {
        const auto native = Calendar::make(z.zone, "en_US");
        const auto icu = CalendarAccess::makeWithICU(z.zone, "en_US");
        ASSERT_TRUE(native && icu) << z.zone;
        ASSERT_FALSE(CalendarAccess::usesICU(*native)) << z.zone;
        std::vector<double> instants;
        const double from = millisOfYear(z.fromYear), to = millisOfYear(z.toYear);
        for (int i = 0; i < 1500; ++i) {
            instants.push_back(from + (to - from) * static_cast<double>(random() % 1'000'000) / 1e6 +
                               static_cast<double>(random() % 1000) / 8.0);
        }
        const auto zone = TimeZone::named(z.zone);
        ASSERT_TRUE(zone);
        for (const auto& change :
             zone->transitions(static_cast<std::int64_t>(from / 1000),
                               static_cast<std::int64_t>(std::min(to, millisOfYear(2100)) / 1000))) {
            for (const double delta : {-86400000.0, -3600000.0, -1.0, 0.0, 1.0, 3600000.0, 86400000.0}) {
                instants.push_back(static_cast<double>(change.at) * 1000.0 + delta);
            }
        }
        // The Julian calendar's last day and the Gregorian's first, the start of the eras, and
        // the ends of the range.
        for (const double ms : {-12219379200000.0, -12219292800000.0, -12219292800001.0, -62135596800000.0,
                                -62135596800001.0, -62167219200000.0, 1.7999e17, -1.7999e17}) {
            instants.push_back(ms);
        }
        for (const double ms : instants) {
            const Date date = fromMillis(ms);
            const std::string mine = describe(*native, date), theirs = describe(*icu, date);
            if (mine != theirs && ++failures <= 10) {
                ADD_FAILURE() << z.zone << " at " << date.isoString() << "\n native: " << mine
                              << "\n    ICU: " << theirs;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Far-out days and instants: ICU moves a sum beyond its range to the range's end, and the end
// is refused; within it the native calendar agrees to the millisecond.
TEST(Calendar, DayArithmeticAtTheEndsOfTheRangeIsICUs) {
    for (const char* zone : {"UTC", "America/New_York", "Pacific/Apia"}) {
        const auto native = Calendar::make(zone, "en_US");
        const auto icu = CalendarAccess::makeWithICU(zone, "en_US");
        ASSERT_TRUE(native && icu);
        for (const double ms : {1.8e17, -1.8e17, 1.79999e17, -1.79999e17, 0.0, 1e15}) {
            const Date date = fromMillis(ms);
            for (const std::int64_t days : {0LL, 1LL, -1LL, 2147483647LL, -2147483648LL, 2083000000LL, -2083000000LL}) {
                EXPECT_EQ(text(native->addingDays(days, date)), text(icu->addingDays(days, date)))
                    << zone << " " << ms << " + " << days;
            }
            EXPECT_EQ(text(native->startOfDay(date)), text(icu->startOfDay(date))) << zone << " " << ms;
        }
    }
}

TEST(Calendar, LocalesWithTheGregorianCalendarAreNative) {
    const struct {
        const char* locale;
        bool native;
    } cases[] = {
        {"en_US", true},
        {"en_GB", true},
        {"de_DE", true},
        {"de", true},
        {"en", true},
        {"fr_FR", true},
        {"de_AT.UTF-8", true},
        {"en_US_POSIX", true},
        {"pt", true},
        {"ar", true},
        {"de_CH@calendar=gregorian", true},
        {"th_TH@calendar=gregorian", true},
        {"ja_JP", true},
        {"zh_TW", true},
        // Other calendars, and forms ICU reads in ways of its own.
        {"th_TH", false},
        {"fa_IR", false},
        {"ar_SA", false},
        {"ps_AF", false},
        {"fa", false},
        {"th", false},
        {"ja_JP@calendar=japanese", false},
        {"en_US@calendar=buddhist", false},
        {"en_us", false},
        {"en-US", false},
        {"sr_Latn_RS", false},
        {"de_DE@euro", false},
        {"en_US@fw=mon", false},
        {"en_US@rg=gbzzzz", false},
        {"C", false},
        {"", false},
        {"xx", false},
        {"english", false},
    };
    for (const auto& c : cases) {
        const auto native = Calendar::make("Europe/Berlin", c.locale);
        const auto icu = CalendarAccess::makeWithICU("Europe/Berlin", c.locale);
        ASSERT_TRUE(native && icu) << c.locale;
        EXPECT_EQ(!CalendarAccess::usesICU(*native), c.native) << c.locale;
        EXPECT_EQ(native->identifier(), icu->identifier()) << c.locale;
        EXPECT_EQ(native->firstWeekday(), icu->firstWeekday()) << c.locale;
        EXPECT_EQ(native->localeIdentifier(), icu->localeIdentifier()) << c.locale;
        EXPECT_EQ(native->timeZoneIdentifier(), icu->timeZoneIdentifier()) << c.locale;
        EXPECT_EQ(native->shortWeekdaySymbols(), icu->shortWeekdaySymbols()) << c.locale;
        EXPECT_EQ(describe(*native, at("2026-03-29T12:00:00Z")), describe(*icu, at("2026-03-29T12:00:00Z")));
    }
}

// Every region, in three languages: the calendar system, the first weekday and (in the app's
// languages) the weekday names are ICU's; only the regions of other calendars are left to ICU.
TEST(Calendar, EveryRegionHasICUsCalendarFirstWeekdayAndNames) {
    int leftToICU = 0;
    for (const std::string language : {"en", "de", "ar"}) {
        for (char a = 'A'; a <= 'Z'; ++a) {
            for (char b = 'A'; b <= 'Z'; ++b) {
                const std::string locale = language + "_" + a + b;
                const auto native = Calendar::make("UTC", locale);
                const auto icu = CalendarAccess::makeWithICU("UTC", locale);
                ASSERT_TRUE(native && icu) << locale;
                if (CalendarAccess::usesICU(*native)) {
                    EXPECT_NE(icu->identifier(), "gregorian") << locale;
                    ++leftToICU;
                    continue;
                }
                EXPECT_EQ(native->identifier(), icu->identifier()) << locale;
                EXPECT_EQ(native->firstWeekday(), icu->firstWeekday()) << locale;
                if (language != "ar") {
                    EXPECT_EQ(native->shortWeekdaySymbols(), icu->shortWeekdaySymbols()) << locale;
                }
            }
        }
    }
    EXPECT_EQ(leftToICU, 3 * 4); // TH, AF, IR and SA
}

TEST(Calendar, TakesTheZonesICUTakes) {
    auto names = zoneNames();
    const std::size_t inDatabase = names.size();
    for (const char* odd :
         {"PST", "GMT+5", "GMT+05:00", "Etc/Unknown", "posixrules", "localtime", "utc", "right/UTC", "posix/UTC",
          "../../../etc/passwd", "/usr/share/zoneinfo/UTC", "Mars/Olympus_Mons", "EST5EDT,M3.2.0,M11.1.0", ""}) {
        names.push_back(odd);
    }
    int native = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto mine = Calendar::make(names[i], "en_US");
        const auto icu = CalendarAccess::makeWithICU(names[i], "en_US");
        ASSERT_EQ(mine.has_value(), icu.has_value()) << names[i];
        if (!mine) continue;
        EXPECT_EQ(mine->timeZoneIdentifier(), icu->timeZoneIdentifier()) << names[i];
        if (!CalendarAccess::usesICU(*mine)) ++native;
    }
    // All but the zones newer than ICU's data (which it refuses), and only those.
    EXPECT_EQ(static_cast<std::size_t>(native) + 2, inDatabase);
}

namespace {

struct Environment {
    const char* tz;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;

    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        const std::pair<const char*, const char*> variables[] = {
            {"TZ", tz}, {"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}};
        // An entry without "=" takes the variable away.
        for (const auto& [name, value] : variables) out.push_back(value ? std::string(name) + "=" + value : name);
        return out;
    }
};

// 2026-01-15T12:00Z, 2026-03-08T12:00Z, 2026-11-01T12:00Z, 2018-11-04T12:00Z, 1582-10-15T12:00Z
const std::vector<std::string> probeInstants = {"1768478400", "1772971200", "1793534400", "1541332800", "-12219249600"};

std::map<std::string, std::string> probe(const Environment& environment, bool icu) {
    std::vector<std::string> args = {CALENDAR_PROBE};
    if (icu) args.push_back("icu");
    args.insert(args.end(), probeInstants.begin(), probeInstants.end());
    const auto result = runProcess(args, environment.entries());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> lines;
    std::istringstream out(result.out);
    std::string line;
    while (std::getline(out, line)) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        // Lines for instants are told apart by their instant.
        const auto second = key == "at" ? line.find(' ', space + 1) : space;
        lines[line.substr(0, second)] = second == std::string::npos ? "" : line.substr(second + 1);
    }
    return lines;
}

} // namespace

// The process's calendar follows $TZ (else /etc/localtime) and $LC_ALL, $LC_MESSAGES or $LANG as
// ICU's default does, natively where it can.
TEST(Calendar, SystemCalendarIsICUsDefaultComputedNatively) {
    const struct {
        Environment environment;
        bool native;
    } cases[] = {
        {{nullptr, nullptr, nullptr, "C.UTF-8"}, true},
        {{nullptr, nullptr, nullptr, nullptr}, true},
        {{"Europe/Berlin", nullptr, nullptr, "de_DE.UTF-8"}, true},
        {{":America/New_York", nullptr, "en_GB.UTF-8", "en_US.UTF-8"}, true},
        {{"posix/Asia/Kathmandu", "fr_FR.UTF-8", nullptr, "de_DE"}, true},
        {{"US/Eastern", nullptr, nullptr, "en"}, true},
        {{"UTC", nullptr, nullptr, "POSIX"}, true},
        {{"America/Sao_Paulo", nullptr, nullptr, "pt_BR.UTF-8"}, true},
        // ICU's: another calendar, a modifier, zones it names itself, an empty $TZ or $LC_ALL.
        {{"Asia/Bangkok", nullptr, nullptr, "th_TH.UTF-8"}, false},
        {{"Europe/Berlin", nullptr, nullptr, "de_DE@euro"}, false},
        {{"PST", nullptr, nullptr, "en_US.UTF-8"}, false},
        {{"", nullptr, nullptr, "en_US.UTF-8"}, false},
        {{"Europe/Berlin", "", nullptr, "de_DE"}, false},
        {{"Eire", nullptr, nullptr, "en_IE.UTF-8"}, false},
        {{"America/Ciudad_Juarez", nullptr, nullptr, "es_MX.UTF-8"}, false},
    };
    for (const auto& c : cases) {
        auto mine = probe(c.environment, false);
        auto icu = probe(c.environment, true);
        const std::string label = std::string(c.environment.tz ? c.environment.tz : "(no TZ)") + " " +
                                  (c.environment.lang ? c.environment.lang : "(no LANG)");
        EXPECT_EQ(mine["icu"], c.native ? "0" : "1") << label;
        mine.erase("icu");
        icu.erase("icu");
        EXPECT_EQ(mine, icu) << label;
        if (c.native) {
            EXPECT_EQ(mine["remade"], "1") << label;
        }
    }
}

// A $TZ that holds a POSIX rule is followed as the C library follows it (ICU would ignore it and
// take /etc/localtime), and the calendar names its zone by the rule.
TEST(Calendar, SystemCalendarFollowsAPosixRuleInTZ) {
    auto rule = probe({"EST5EDT,M3.2.0,M11.1.0", nullptr, nullptr, "en_US.UTF-8"}, false);
    auto newYork = probe({"America/New_York", nullptr, nullptr, "en_US.UTF-8"}, false);
    EXPECT_EQ(rule["zone"], "EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(rule["icu"], "0");
    EXPECT_EQ(rule["remade"], "1");
    for (const char* instant :
         {"at 2026-01-15T12:00:00.000Z", "at 2026-03-08T12:00:00.000Z", "at 2026-11-01T12:00:00.000Z"}) {
        EXPECT_EQ(rule[instant], newYork[instant]) << instant;
        EXPECT_FALSE(rule[instant].empty()) << instant;
    }
}
