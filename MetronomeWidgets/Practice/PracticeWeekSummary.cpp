#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace metronome {
namespace {

// Stored totals are the app's 64-bit values: sums saturate rather than overflow.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Whole seconds of a span, rounded down; the span is never negative here, but an absurd one
// must still convert safely.
std::int64_t wholeSeconds(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::floor(seconds));
}

Calendar mondayFirst(Calendar calendar) {
    calendar.setFirstWeekday(2);
    return calendar;
}

} // namespace

std::string PracticeWeekSummary::dayKey(Date date, const Calendar& calendar) {
    const auto c = calendar.yearMonthDay(date);
    char text[80];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02" PRId64 "-%02" PRId64, c.year.value_or(0), c.month.value_or(0),
                  c.day.value_or(0));
    return text;
}

Date PracticeWeekSummary::weekStart(Date date, const Calendar& calendar) {
    const Date start = calendar.startOfDay(date).value_or(date);
    const auto weekday = calendar.weekday(start);
    if (!weekday) return start;
    // Monday 0, Tuesday 1, ..., Sunday 6 days back.
    const int back = (*weekday + 5) % 7;
    return calendar.addingDays(-back, start).value_or(start);
}

std::vector<std::pair<std::string, std::int64_t>> PracticeWeekSummary::splitRunByDay(Date start, Date end,
                                                                                     const Calendar& calendar) {
    std::vector<std::pair<std::string, std::int64_t>> parts;
    Date cur = start;
    while (cur < end) {
        std::optional<Date> next;
        if (const auto dayStart = calendar.startOfDay(cur)) next = calendar.addingDays(1, *dayStart);
        // A day boundary that cannot be computed (or does not move forward) ends the split.
        if (!next || *next <= cur) next = end;
        const Date segmentEnd = std::min(*next, end);
        const std::int64_t seconds = wholeSeconds(segmentEnd.timeIntervalSince(cur));
        if (seconds > 0) parts.emplace_back(dayKey(cur, calendar), seconds);
        cur = segmentEnd;
    }
    return parts;
}

PracticeWeekSummary PracticeWeekSummary::make(const PracticeStats& stats, Date t, const Calendar& calendar,
                                              std::optional<Date> runStart, std::optional<Date> heartbeat, Date now) {
    const Date monday = weekStart(t, calendar);

    // What the live run adds, by day key; the stored statistics are never changed.
    std::map<std::string, std::int64_t, std::less<>> added;
    const bool live = runStart && heartbeat && now.timeIntervalSince(*heartbeat) < heartbeatFreshnessLimit;
    if (live && t > *runStart) {
        // Only days of this week are read below, so the run is split from the week's start at the
        // earliest: a start long ago (or a corrupt one) costs nothing, and the days shown are the
        // same, since the split's day boundaries fall on the same midnights either way.
        const Date from = std::max(*runStart, monday);
        for (const auto& [key, seconds] : splitRunByDay(from, t, calendar)) {
            auto& value = added[key];
            value = addSaturating(value, seconds);
        }
    }

    PracticeWeekSummary summary;
    for (int i = 0; i < 7; ++i) {
        const auto date = calendar.addingDays(i, monday);
        if (!date) continue;
        const std::string key = dayKey(*date, calendar);
        const auto stored = stats.find(key);
        const auto extra = added.find(key);
        const bool hasEntry = stored != stats.end() || extra != added.end();
        std::int64_t seconds = stored != stats.end() ? stored->second : 0;
        if (extra != added.end()) seconds = addSaturating(seconds, extra->second);
        summary.days.push_back({*date, seconds, calendar.isDateInSameDay(*date, t), hasEntry});
        if (hasEntry) summary.totalSeconds = addSaturating(summary.totalSeconds, seconds);
    }
    return summary;
}

const PracticeWeekSummary& PracticeWeekSummary::sample(const Services& services) {
    static const PracticeWeekSummary value = [&] {
        const Calendar calendar = mondayFirst(services.calendars.current());
        const Date now = services.clock.now();
        const Date monday = weekStart(now, calendar);
        PracticeWeekSummary summary;
        for (int i = 0; i < 7; ++i) {
            const Date date = calendar.addingDays(i, monday).value_or(now);
            const bool today = calendar.isDateInSameDay(date, now);
            const bool marked = i == 1 || today;
            summary.days.push_back({date, marked ? sampleDaySeconds : 0, today, marked});
        }
        // Fixed, whatever the days hold.
        summary.totalSeconds = sampleWeekSeconds;
        return summary;
    }();
    return value;
}

std::string PracticeWeekSummary::weekdayLabel(Date date, const Calendar& calendar) {
    const auto weekday = calendar.weekday(date);
    if (!weekday) return "";
    const auto symbols = calendar.shortWeekdaySymbols();
    const int index = *weekday - 1;
    if (index < 0 || index >= static_cast<int>(symbols.size())) return "";
    return symbols[static_cast<std::size_t>(index)];
}

} // namespace metronome
