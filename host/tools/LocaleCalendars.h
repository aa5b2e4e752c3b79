#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/Calendar.h"

namespace host {

// The review tools show each locale as a phone set to its language does: in a calendar of that
// locale (weekday names, first weekday), in the services' time zone.
class LocaleCalendars {
public:
    // Throws platform::foundation::Error (invalid "locale") for a locale no calendar knows.
    // `appGroup`: the suite the tools read instead of the services' (a copy taken once).
    LocaleCalendars(const metronome::Services& services, const std::vector<std::string>& locales,
                    platform::store::UserDefaults* appGroup = nullptr);

    // The services with the calendar of `locale` (one of those given).
    metronome::Services servicesFor(const std::string& locale) const;

private:
    const metronome::Services& services_;
    platform::store::UserDefaults& appGroup_;
    std::map<std::string, std::unique_ptr<platform::foundation::FixedCalendarSource>> calendars_;
};

} // namespace host
