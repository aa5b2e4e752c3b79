#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Calendar.h"

namespace platform::foundation {

// What the tests need beyond the public interface: ICU's calendar for any locale, to hold the
// native Gregorian calendar against it.
struct CalendarAccess {
    // Absent where Calendar::make would refuse the zone.
    [[nodiscard]] static std::optional<Calendar> makeWithICU(const std::string& timeZone, const std::string& locale);
    static Calendar systemWithICU();
    static bool usesICU(const Calendar& calendar);
};

} // namespace platform::foundation
