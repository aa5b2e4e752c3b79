#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "platform/foundation/Saturating.h"

namespace metronome {

using platform::foundation::addSaturating;

namespace {

// Whole seconds of a span, rounded down; the span is never negative here, but an absurd one
// must still convert safely.
std::int64_t wholeSeconds(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::floor(seconds));
}

} // namespace

Calendar PracticeWeekSummary::weekCalendar(Calendar calendar) {
    calendar.setFirstWeekday(2);
    return calendar;
}

void PracticeWeekSummary::foldRun(PracticeStats& stats, Date start, Date end, const Calendar& calendar) {
    for (const auto& [day, seconds] : splitRunByDay(start, end, calendar)) {
        auto& total = stats[day];
        total = addSaturating(total, seconds);
    }
}

std::string PracticeWeekSummary::dayKey(Date date, const Calendar& calendar) {
    return Builder(calendar).dayKey(date);
}

Date PracticeWeekSummary::weekStart(Date date, const Calendar& calendar) {
    return Builder(calendar).weekStart(date);
}

std::vector<std::pair<std::string, std::int64_t>> PracticeWeekSummary::splitRunByDay(Date start, Date end,
                                                                                     const Calendar& calendar) {
    return Builder(calendar).splitRunByDay(start, end);
}

PracticeWeekSummary PracticeWeekSummary::make(const PracticeStats& stats, Date t, const Calendar& calendar,
                                              std::optional<Date> runStart, std::optional<Date> heartbeat, Date now) {
    return Builder(calendar).make(stats, t, runStart, heartbeat, now);
}

namespace {

// The value kept for `key`, made by `make` the first time.
template <class Map, class Key, class Make>
const typename Map::mapped_type& remembered(Map& map, const Key& key, Make make) {
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, make()).first;
    return it->second;
}

} // namespace

std::optional<Date> PracticeWeekSummary::Builder::startOfDay(Date date) {
    return remembered(startsOfDay_, date.timeIntervalSinceReferenceDate(), [&] { return calendar_.startOfDay(date); });
}

std::optional<Date> PracticeWeekSummary::Builder::startOfDay(std::int64_t count, Date date) {
    return remembered(laterDayStarts_, std::pair{count, date.timeIntervalSinceReferenceDate()},
                      [&] { return calendar_.startOfDay(count, date); });
}

std::optional<Calendar::DayIdentity> PracticeWeekSummary::Builder::dayIdentity(Date date) {
    return remembered(dayIdentities_, date.timeIntervalSinceReferenceDate(),
                      [&] { return calendar_.dayIdentity(date); });
}

std::string PracticeWeekSummary::Builder::dayKey(Date date) {
    return remembered(dayKeys_, date.timeIntervalSinceReferenceDate(), [&] {
        const auto c = calendar_.yearMonthDay(date);
        char text[80];
        std::snprintf(text, sizeof text, "%04" PRId64 "-%02" PRId64 "-%02" PRId64, c.year.value_or(0),
                      c.month.value_or(0), c.day.value_or(0));
        return std::string(text);
    });
}

Date PracticeWeekSummary::Builder::weekStart(Date date) {
    const Date start = startOfDay(date).value_or(date);
    const auto day =
        remembered(weekdays_, start.timeIntervalSinceReferenceDate(), [&] { return calendar_.weekday(start); });
    if (!day) return start;
    // Monday 0, Tuesday 1, ..., Sunday 6 days back.
    const int back = (*day + 5) % 7;
    return startOfDay(-back, start).value_or(start);
}

std::vector<std::pair<std::string, std::int64_t>> PracticeWeekSummary::Builder::splitRunByDay(Date start, Date end) {
    std::vector<std::pair<std::string, std::int64_t>> parts;
    Date cur = start;
    while (cur < end) {
        std::optional<Date> next = startOfDay(1, cur);
        // A day boundary that cannot be computed (or does not move forward) ends the split.
        if (!next || *next <= cur) next = end;
        const Date segmentEnd = std::min(*next, end);
        const std::int64_t seconds = wholeSeconds(segmentEnd.timeIntervalSince(cur));
        if (seconds > 0) parts.emplace_back(dayKey(cur), seconds);
        cur = segmentEnd;
    }
    return parts;
}

PracticeWeekSummary PracticeWeekSummary::Builder::make(const PracticeStats& stats, Date t, std::optional<Date> runStart,
                                                       std::optional<Date> heartbeat, Date now) {
    const Date monday = weekStart(t);

    // What the live run adds, by day key; the stored statistics are never changed.
    std::map<std::string, std::int64_t, std::less<>> added;
    const bool live = runStart && heartbeat && now.timeIntervalSince(*heartbeat) < heartbeatFreshnessLimit;
    if (live && t > *runStart) {
        // Only days of this week are read below, so the run is split from the week's start at the
        // earliest: a start long ago (or a corrupt one) costs nothing, and the days shown are the
        // same, since the split's day boundaries fall on the same midnights either way.
        const Date from = std::max(*runStart, monday);
        for (const auto& [key, seconds] : splitRunByDay(from, t)) {
            auto& value = added[key];
            value = addSaturating(value, seconds);
        }
    }

    // The day of `t`, asked once: a day is today when the calendar gives both the same day.
    const auto today = calendar_.dayIdentity(t);
    PracticeWeekSummary summary;
    std::vector<std::string> keys;
    for (int i = 0; i < 7; ++i) {
        const auto date = startOfDay(i, monday);
        if (!date) continue;
        const std::string key = dayKey(*date);
        // A day the zone skipped (Apia's 2011-12-30) is the next day again: the week has six.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        const auto stored = stats.find(key);
        const auto extra = added.find(key);
        const bool hasEntry = stored != stats.end() || extra != added.end();
        std::int64_t seconds = stored != stats.end() ? stored->second : 0;
        if (extra != added.end()) seconds = addSaturating(seconds, extra->second);
        const auto day = dayIdentity(*date);
        summary.days.push_back({*date, seconds, today && day && *today == *day, hasEntry});
        if (hasEntry) summary.totalSeconds = addSaturating(summary.totalSeconds, seconds);
    }
    return summary;
}

const PracticeWeekSummary& PracticeWeekSummary::sample(const Services& services) {
    static const PracticeWeekSummary value = [&] {
        const Calendar calendar = weekCalendar(services.calendars.current());
        const Date now = services.clock.now();
        const Date monday = weekStart(now, calendar);
        PracticeWeekSummary summary;
        for (int i = 0; i < 7; ++i) {
            const Date date = calendar.startOfDay(i, monday).value_or(now);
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
