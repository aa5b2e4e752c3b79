/*
 * Builds one fixed calendar for each distinct locale at construction, all in the time zone the
 * services' calendar has at that moment, so a bad locale throws before anything is drawn. The
 * services and the suite are held by reference and must outlive this object.
 */
#include "host/tools/LocaleCalendars.h"

#include "platform/foundation/Error.h"

namespace host {

using platform::foundation::Error;

LocaleCalendars::LocaleCalendars(const metronome::Services& services, const std::vector<std::string>& locales,
                                 platform::store::UserDefaults* appGroup)
    : services_(services), appGroup_(appGroup != nullptr ? *appGroup : services.appGroup) {
    const std::string zone = services.calendars.current().timeZoneIdentifier();
    for (const auto& locale : locales) {
        if (calendars_.contains(locale)) continue;
        auto calendar = platform::foundation::Calendar::make(zone, locale);
        if (!calendar) throw Error::invalid("locale", "\"" + locale + "\" is not a locale");
        calendars_.emplace(locale, std::make_unique<platform::foundation::FixedCalendarSource>(std::move(*calendar)));
    }
}

// Throws std::out_of_range for a locale the constructor was not given.
metronome::Services LocaleCalendars::servicesFor(const std::string& locale) const {
    return {services_.clock,        appGroup_,           services_.notifyCenter,
            services_.widgetCenter, services_.mainActor, *calendars_.at(locale)};
}

} // namespace host
