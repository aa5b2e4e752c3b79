#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/Calendar.h"

namespace metronome {

using platform::foundation::Calendar;

// The practice of one week, Monday first, as of a moment.
struct PracticeWeekSummary {
    struct Day {
        // Start of that day (local midnight); also the day's identity.
        Date date;
        std::int64_t seconds = 0;
        bool isToday = false;
        // The statistics (with the live run) have an entry for the day, whatever its value.
        bool didPractice = false;

        bool operator==(const Day&) const = default;
    };

    // The sum over the days that have an entry.
    std::int64_t totalSeconds = 0;
    std::vector<Day> days;

    bool operator==(const PracticeWeekSummary&) const = default;

    // A live run counts while its heartbeat is younger than this.
    static constexpr double heartbeatFreshnessLimit = 90;
    static constexpr std::int64_t sampleDaySeconds = 3600;
    static constexpr std::int64_t sampleWeekSeconds = 7200;

    // "2025-06-02": the calendar's year, month and day, zero-padded; 0 where it has none.
    static std::string dayKey(Date date, const Calendar& calendar);
    // Local midnight of the Monday on or before `date`.
    static Date weekStart(Date date, const Calendar& calendar);
    // The whole seconds of a run that fall on each day, in time order; each day's part is
    // rounded down on its own.
    static std::vector<std::pair<std::string, std::int64_t>> splitRunByDay(Date start, Date end,
                                                                           const Calendar& calendar);
    // The week of `t`. A live run (start and a heartbeat younger than 90 s at `now`) is counted
    // from its start up to `t`, projected forward when `t` lies ahead.
    static PracticeWeekSummary make(const PracticeStats& stats, Date t, const Calendar& calendar,
                                    std::optional<Date> runStart, std::optional<Date> heartbeat, Date now);
    // A fixed example week (Tuesday and today practised an hour each, 7200 in all), made once
    // per process on first use.
    static const PracticeWeekSummary& sample(const Services& services);
    // The calendar's short weekday name for the date; "" when there is none.
    static std::string weekdayLabel(Date date, const Calendar& calendar);
    // The calendar the practice week is counted in: the given one, its week starting on Monday.
    static Calendar weekCalendar(Calendar calendar);
    // Adds a run's seconds to the statistics, day by day (saturating).
    static void foldRun(PracticeStats& stats, Date start, Date end, const Calendar& calendar);

    class Builder;
};

// Makes the weeks of many moments against one calendar, asking the calendar each question once:
// the entries of one timeline share their week, its days and the run's start. Gives exactly
// what the static functions give.
class PracticeWeekSummary::Builder {
public:
    explicit Builder(const Calendar& calendar) : calendar_(calendar) {}

    std::string dayKey(Date date);
    Date weekStart(Date date);
    std::vector<std::pair<std::string, std::int64_t>> splitRunByDay(Date start, Date end);
    PracticeWeekSummary make(const PracticeStats& stats, Date t, std::optional<Date> runStart,
                             std::optional<Date> heartbeat, Date now);

private:
    [[nodiscard]] std::optional<Date> startOfDay(Date date);
    // The start of the day `count` days after the day of `date` (Calendar::startOfDay).
    [[nodiscard]] std::optional<Date> startOfDay(std::int64_t count, Date date);
    [[nodiscard]] std::optional<Calendar::DayIdentity> dayIdentity(Date date);

    const Calendar& calendar_;
    std::map<double, std::optional<Date>> startsOfDay_;
    std::map<std::pair<std::int64_t, double>, std::optional<Date>> laterDayStarts_;
    std::map<double, std::optional<int>> weekdays_;
    std::map<double, std::string> dayKeys_;
    std::map<double, std::optional<Calendar::DayIdentity>> dayIdentities_;
};

} // namespace metronome
