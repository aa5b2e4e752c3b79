// Prints what the process's own calendar computes, for the calendar tests to run it under other
// environments: `calendar_probe [icu] UNIX-SECONDS...` ("icu": ICU's calendar, for comparison).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/CalendarInternal.h"
#include "platform/foundation/ICULibrary.h"

using platform::foundation::Calendar;
using platform::foundation::CalendarAccess;
using platform::foundation::Date;

namespace {

std::string text(const std::optional<Date>& date) {
    return date ? date->isoString() : "-";
}

void describe(const Calendar& calendar, Date date) {
    const auto ymd = calendar.yearMonthDay(date);
    std::printf("at %s start %s next %s previous %s weekday %d day %lld-%lld-%lld\n", date.isoString().c_str(),
                text(calendar.startOfDay(date)).c_str(), text(calendar.addingDays(1, date)).c_str(),
                text(calendar.addingDays(-1, date)).c_str(), calendar.weekday(date).value_or(0),
                static_cast<long long>(ymd.year.value_or(0)), static_cast<long long>(ymd.month.value_or(0)),
                static_cast<long long>(ymd.day.value_or(0)));
}

} // namespace

int main(int argc, char** argv) {
    const bool icu = argc > 1 && std::strcmp(argv[1], "icu") == 0;
    const Calendar calendar = icu ? CalendarAccess::systemWithICU() : Calendar::system();
    std::printf("identifier %s\nzone %s\nlocale %s\nfirstWeekday %d\n", calendar.identifier().c_str(),
                calendar.timeZoneIdentifier().c_str(), calendar.localeIdentifier().c_str(), calendar.firstWeekday());
    for (int i = icu ? 2 : 1; i < argc; ++i) describe(calendar, Date::fromUnix(std::strtod(argv[i], nullptr)));
    // The zone can be named again, as the command line does with --locale alone.
    std::printf("remade %d\n", Calendar::make(calendar.timeZoneIdentifier(), "de_DE").has_value() ? 1 : 0);
    // Other Gregorian calendars, copied and used, need no ICU either.
    if (auto berlin = Calendar::make("Europe/Berlin", "de_DE.UTF-8")) {
        const Calendar copy = *berlin;
        describe(copy, Date::fromUnix(1774746000)); // 2026-03-29T01:00:00Z
        (void)copy.shortWeekdaySymbols();
        (void)copy.isDateInSameDay(Date::fromUnix(0), Date::fromUnix(3600));
    }
    std::printf("icu %d\n", platform::foundation::icu::loaded() ? 1 : 0);
    // Names in other languages than the app's come from ICU.
    std::printf("names");
    for (const auto& name : calendar.shortWeekdaySymbols()) std::printf(" %s", name.c_str());
    std::printf("\n");
    return 0;
}
