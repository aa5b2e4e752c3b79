/*
 * Checks the arithmetic behind the practice week: day keys, the Monday a week starts on, the
 * cutting of a run into seconds per day, and make(), which joins stored seconds and a live run
 * into seven days and a total. make() takes the stored seconds by day key, the moment to show, the
 * calendar, the run's start, the last heartbeat and the present time. The heartbeat is judged
 * against the present, while the run is counted up to the moment, which may lie later. All of
 * these are passed in, so the expected values need no store or real clock.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"

using namespace metronome;

namespace {

// The parse result is used unchecked, so pass only well-formed ISO text.
Date at(const char* iso) {
    return *Date::parseISO8601(iso);
}

// Weekday 2 is Monday, as Sunday is 1; en_US by itself would start the week on Sunday. The zone
// decides where days begin, and the locale decides both the weekday names and the kind of
// calendar.
Calendar calendar(const char* zone = "UTC", const char* locale = "en_US") {
    auto c = *Calendar::make(zone, locale);
    c.setFirstWeekday(2);
    return c;
}

std::vector<std::string> keysOf(const PracticeWeekSummary& summary, const Calendar& c) {
    std::vector<std::string> keys;
    for (const auto& day : summary.days) keys.push_back(PracticeWeekSummary::dayKey(day.date, c));
    return keys;
}

} // namespace

// at() reads its text as Gregorian even for the year 999, so 4 March there becomes 27 February by
// the Julian count, five days earlier.
TEST(PracticeWeekSummary, DayKeysUseTheCalendarsOwnNumbers) {
    EXPECT_EQ(PracticeWeekSummary::dayKey(at("2025-06-02T12:00:00Z"), calendar()), "2025-06-02");
    // Before 1582 the Gregorian calendar counts Julian days, as the platform's does; the year is
    // zero-padded to four digits.
    EXPECT_EQ(PracticeWeekSummary::dayKey(at("0999-03-04T12:00:00Z"), calendar()), "0999-02-27");
    // The Thai locale brings the Buddhist calendar, whose year is 543 ahead: 2025 + 543 = 2568.
    EXPECT_EQ(PracticeWeekSummary::dayKey(at("2025-06-02T12:00:00Z"), calendar("Asia/Bangkok", "th_TH")), "2568-06-02");
    // A day the calendar cannot compute has zeros.
    EXPECT_EQ(PracticeWeekSummary::dayKey(Date(1e300), calendar()), "0000-00-00");
}

TEST(PracticeWeekSummary, WeeksStartOnMonday) {
    const auto c = calendar();
    const struct {
        const char* moment;
        const char* monday;
    } cases[] = {
        {"2025-06-02T00:00:00Z", "2025-06-02T00:00:00.000Z"}, // a Monday
        {"2025-06-04T13:00:00Z", "2025-06-02T00:00:00.000Z"},
        {"2025-06-07T23:59:59Z", "2025-06-02T00:00:00.000Z"}, // Saturday
        {"2025-06-08T20:00:00Z", "2025-06-02T00:00:00.000Z"}, // Sunday: six days back
        {"2025-06-09T00:00:00Z", "2025-06-09T00:00:00.000Z"},
    };
    // The first and last rows put the moment exactly on a Monday midnight, which must open its own
    // week and not close the one before.
    for (const auto& cs : cases) EXPECT_EQ(PracticeWeekSummary::weekStart(at(cs.moment), c).isoString(), cs.monday);
}

TEST(PracticeWeekSummary, RunsSplitAtMidnightsRoundingEachDayDown) {
    const auto c = calendar();
    EXPECT_EQ(PracticeWeekSummary::splitRunByDay(at("2025-06-02T23:59:30Z"), at("2025-06-03T00:00:45Z"), c),
              (std::vector<std::pair<std::string, std::int64_t>>{{"2025-06-02", 30}, {"2025-06-03", 45}}));
    // Half a second on one day and 0.7 s on the next each round down to 0, and a day with 0 gets
    // no entry, although the whole run lasts 1.2 s.
    EXPECT_EQ(PracticeWeekSummary::splitRunByDay(at("2025-06-02T23:59:59.5Z"), at("2025-06-03T00:00:00.7Z"), c),
              (std::vector<std::pair<std::string, std::int64_t>>{}));
    EXPECT_TRUE(PracticeWeekSummary::splitRunByDay(at("2025-06-03T00:00:00Z"), at("2025-06-02T00:00:00Z"), c).empty());
    // A 23-hour day counts 23 hours.
    const auto newYork = calendar("America/New_York");
    // New York's midnight is 05:00Z before the clocks change and 04:00Z after, so these two
    // midnights are only 23 hours apart.
    EXPECT_EQ(PracticeWeekSummary::splitRunByDay(at("2026-03-08T05:00:00Z"), at("2026-03-09T04:00:00Z"), newYork),
              (std::vector<std::pair<std::string, std::int64_t>>{{"2026-03-08", 23 * 3600}}));
}

TEST(PracticeWeekSummary, ASundayEndsTheWeekAndIsToday) {
    const auto c = calendar();
    // The 999 s of 9 June belong to the next week and must stay out of the total, which is 0 +
    // 120.
    const auto summary = PracticeWeekSummary::make({{"2025-06-02", 0}, {"2025-06-08", 120}, {"2025-06-09", 999}},
                                                   at("2025-06-08T20:00:00Z"), c, std::nullopt, std::nullopt,
                                                   at("2025-06-08T20:00:00Z"));
    ASSERT_EQ(summary.days.size(), 7u);
    EXPECT_EQ(keysOf(summary, c), (std::vector<std::string>{"2025-06-02", "2025-06-03", "2025-06-04", "2025-06-05",
                                                            "2025-06-06", "2025-06-07", "2025-06-08"}));
    // A zero entry is still practice, and adds nothing.
    EXPECT_EQ(summary.days[0], (PracticeWeekSummary::Day{at("2025-06-02T00:00:00Z"), 0, false, true}));
    // It has 0 seconds like the day before, but no stored entry: practice is told by the entry,
    // not by the count.
    EXPECT_EQ(summary.days[1], (PracticeWeekSummary::Day{at("2025-06-03T00:00:00Z"), 0, false, false}));
    EXPECT_EQ(summary.days[6], (PracticeWeekSummary::Day{at("2025-06-08T00:00:00Z"), 120, true, true}));
    EXPECT_EQ(summary.totalSeconds, 120);
}

TEST(PracticeWeekSummary, ALiveRunCountsUpToTheMoment) {
    const auto c = calendar();
    const Date t = at("2025-06-03T00:00:45Z");
    const struct {
        const char* name;
        std::optional<Date> start;
        std::optional<double> heartbeatAgo;
        std::int64_t monday, tuesday;
    } cases[] = {
        {"heartbeat 10 s old", at("2025-06-02T23:59:30Z"), 10, 30, 45},
        {"heartbeat 90 s old", at("2025-06-02T23:59:30Z"), 90, 0, 0},
        {"heartbeat ahead", at("2025-06-02T23:59:30Z"), -30, 30, 45},
        {"no heartbeat", at("2025-06-02T23:59:30Z"), std::nullopt, 0, 0},
        {"start equal to the moment", t, 10, 0, 0},
        {"start after the moment", t + 5, 10, 0, 0},
        {"no start", std::nullopt, 10, 0, 0},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        const Date now = t;
        // A negative age puts the heartbeat ahead of now, which still counts as live.
        const std::optional<Date> heartbeat = cs.heartbeatAgo ? std::optional(now + -*cs.heartbeatAgo) : std::nullopt;
        const auto summary = PracticeWeekSummary::make({{"2025-06-02", 100}}, t, c, cs.start, heartbeat, now);
        // In the first case Monday shows 100 + 30 = 130 and Tuesday 45, 175 in all. Tuesday has no
        // stored entry, so it counts as practised only when the run adds seconds to it.
        EXPECT_EQ(summary.days[0].seconds, 100 + cs.monday);
        EXPECT_EQ(summary.days[1].seconds, cs.tuesday);
        EXPECT_EQ(summary.days[1].didPractice, cs.tuesday > 0);
        EXPECT_EQ(summary.totalSeconds, 100 + cs.monday + cs.tuesday);
    }
}

TEST(PracticeWeekSummary, ANewWeekShowsOnlyItsPartOfARun) {
    const auto c = calendar();
    const Date now = at("2025-06-08T23:50:00Z");
    // The heartbeat is 5 s old at `now` and so live, though it would be 1805 s old at the moment
    // shown. The run from 23:00 to 00:20 lasts 80 minutes, of which 60 fall in the old week and
    // are left out.
    const auto summary =
        PracticeWeekSummary::make({}, at("2025-06-09T00:20:00Z"), c, at("2025-06-08T23:00:00Z"), now + -5, now);
    EXPECT_EQ(PracticeWeekSummary::dayKey(summary.days[0].date, c), "2025-06-09");
    EXPECT_TRUE(summary.days[0].isToday);
    EXPECT_EQ(summary.days[0].seconds, 20 * 60);
    EXPECT_EQ(summary.totalSeconds, 20 * 60);
}

TEST(PracticeWeekSummary, ARunThatStartedLongAgoCostsNothingExtra) {
    const auto c = calendar();
    const Date t = at("2025-06-04T12:00:00Z");
    const auto begin = std::chrono::steady_clock::now();
    // Decades before, and as far back as a double allows: the summary is that of a run since Monday.
    for (const Date start : {at("1970-01-01T00:00:00Z"), Date(-1e300)}) {
        // From 1970 there are some 20,000 days to walk through, and from -1e300 more than could
        // ever be finished, so the run has to be cut to the shown week before it is split by day.
        const auto summary = PracticeWeekSummary::make({}, t, c, start, t, t);
        EXPECT_EQ(summary.days[0].seconds, 86400);
        EXPECT_EQ(summary.days[1].seconds, 86400);
        EXPECT_EQ(summary.days[2].seconds, 12 * 3600);
        EXPECT_EQ(summary.totalSeconds, 2 * 86400 + 12 * 3600);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

TEST(PracticeWeekSummary, TotalsSaturateInsteadOfOverflowing) {
    const auto c = calendar();
    const Date t = at("2025-06-04T12:00:00Z");
    // Signed overflow is undefined in C++, so each addition has to stop at the limit: here two
    // maximal days and an hour's run, below the minimum and -1.
    const auto high = PracticeWeekSummary::make({{"2025-06-02", INT64_MAX}, {"2025-06-03", INT64_MAX}}, t, c,
                                                at("2025-06-04T11:00:00Z"), t, t);
    EXPECT_EQ(high.totalSeconds, INT64_MAX);
    const auto low =
        PracticeWeekSummary::make({{"2025-06-02", INT64_MIN}, {"2025-06-03", -1}}, t, c, std::nullopt, std::nullopt, t);
    EXPECT_EQ(low.totalSeconds, INT64_MIN);
    // The limit holds within a single day too, where the run's 3600 s are added to the stored
    // value.
    const auto day = PracticeWeekSummary::make({{"2025-06-04", INT64_MAX}}, t, c, at("2025-06-04T11:00:00Z"), t, t);
    EXPECT_EQ(day.days[2].seconds, INT64_MAX);
}

TEST(PracticeWeekSummary, DaylightSavingWeeksKeepSevenDays) {
    // Sao Paulo's Sunday 2018-11-04 began at 01:00.
    const auto c = calendar("America/Sao_Paulo");
    const Date t = at("2018-11-04T15:00:00Z");
    const auto summary = PracticeWeekSummary::make({{"2018-11-04", 60}}, t, c, std::nullopt, std::nullopt, t);
    ASSERT_EQ(summary.days.size(), 7u);
    // Each day is the start of its own: going back from Sunday's start (01:00) lands on Monday's
    // midnight (-03:00), not on Monday 01:00.
    EXPECT_EQ(summary.days[0].date.isoString(), "2018-10-29T03:00:00.000Z");
    EXPECT_EQ(PracticeWeekSummary::dayKey(summary.days[0].date, c), "2018-10-29");
    // Sunday starts at 01:00 at -02:00, which is 03:00Z, the same UTC hour as Monday's midnight at
    // -03:00.
    EXPECT_EQ(summary.days[6].date.isoString(), "2018-11-04T03:00:00.000Z");
    EXPECT_TRUE(summary.days[6].isToday);
    EXPECT_EQ(summary.days[6].seconds, 60);
}

// A run across the midnight after a day that began at 01:00 is split at that midnight.
TEST(PracticeWeekSummary, RunsSplitAtTheMidnightAfterASkippedOne) {
    const struct {
        const char* zone;
        const char* midnight;
        const char* before;
        const char* after;
    } cases[] = {
        {"America/Santiago", "2026-09-07T03:00:00Z", "2026-09-06", "2026-09-07"},
        {"America/Havana", "2026-03-09T04:00:00Z", "2026-03-08", "2026-03-09"},
        {"America/Sao_Paulo", "2018-11-05T02:00:00Z", "2018-11-04", "2018-11-05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const Date midnight = at(c.midnight);
        // The run goes from 30 minutes before the midnight to 90 after. The unequal parts matter:
        // a split at 01:00 would give 5400 and 1800, the same numbers the wrong way round.
        EXPECT_EQ(PracticeWeekSummary::splitRunByDay(midnight + -1800.0, midnight + 5400.0, calendar(c.zone)),
                  (std::vector<std::pair<std::string, std::int64_t>>{{c.before, 1800}, {c.after, 5400}}));
    }
    // And a run from before the skipped midnight to after it: half an hour on each day.
    EXPECT_EQ(PracticeWeekSummary::splitRunByDay(at("2026-09-06T03:30:00Z"), at("2026-09-06T04:30:00Z"),
                                                 calendar("America/Santiago")),
              (std::vector<std::pair<std::string, std::int64_t>>{{"2026-09-05", 1800}, {"2026-09-06", 1800}}));
}

TEST(PracticeWeekSummary, WeekdayLabelsComeFromTheLocale) {
    EXPECT_EQ(PracticeWeekSummary::weekdayLabel(at("2025-06-02T12:00:00Z"), calendar()), "Mon");
    // The abbreviation is taken as the locale writes it, so the German one brings its full stop
    // along.
    EXPECT_EQ(PracticeWeekSummary::weekdayLabel(at("2025-06-08T12:00:00Z"), calendar("UTC", "de_DE")), "So.");
    EXPECT_EQ(PracticeWeekSummary::weekdayLabel(Date(1e300), calendar()), "");
}
