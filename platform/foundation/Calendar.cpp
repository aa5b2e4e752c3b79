// The calendar on ICU's C interface, loaded on first use: a process that never asks for a
// calendar (a control-widget timeline, say) does not pay for loading ICU, which costs more
// than the rest of such a request together.

#include "platform/foundation/Calendar.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/foundation/ICULibrary.h"

namespace platform::foundation {
namespace {

// Milliseconds ICU's calendars accept (a little inside its own limits of about ±5.8 million
// years), so an instant beyond them is refused here rather than inside ICU.
constexpr double maxMillis = 1.8e17;

std::optional<UDate> millis(Date date) {
    const double ms = date.timeIntervalSince1970() * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > maxMillis) return std::nullopt;
    return ms;
}

// Zone identifiers and locale names are ASCII.
std::u16string utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string utf8(const UChar* text, std::int32_t length) {
    std::string out;
    for (std::int32_t i = 0; i < length; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// "de_DE.UTF-8": the part after the dot is the character set, not part of the locale.
std::string withoutCharset(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos) return name;
    const auto at = name.find('@', dot);
    return name.substr(0, dot) + (at == std::string::npos ? "" : name.substr(at));
}

UCalendar* openCalendar(const icu::Library& api, const std::u16string* zone, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* calendar = api.open(zone ? zone->data() : nullptr, zone ? static_cast<std::int32_t>(zone->size()) : 0,
                                   locale.c_str(), UCAL_DEFAULT, &status);
    if (U_FAILURE(status)) {
        if (calendar != nullptr) api.close(calendar);
        return nullptr;
    }
    // Like the platform: a skipped midnight moves to the first valid moment after it, a repeated
    // one means its first occurrence.
    api.setAttribute(calendar, UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_NEXT_VALID);
    api.setAttribute(calendar, UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_FIRST);
    return calendar;
}

} // namespace

struct Calendar::Impl {
    const icu::Library* api = nullptr;
    UCalendar* calendar = nullptr; // null when ICU is missing: nothing can be computed
    std::string locale;

    Impl(const icu::Library* a, UCalendar* c, std::string l) : api(a), calendar(c), locale(std::move(l)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (calendar != nullptr) api->close(calendar);
    }

    std::unique_ptr<Impl> clone() const {
        UErrorCode status = U_ZERO_ERROR;
        UCalendar* copy = calendar != nullptr ? api->clone(calendar, &status) : nullptr;
        if (U_FAILURE(status) && copy != nullptr) {
            api->close(copy);
            copy = nullptr;
        }
        return std::make_unique<Impl>(api, copy, locale);
    }

    bool at(Date date) const {
        const auto ms = millis(date);
        if (!ms || calendar == nullptr) return false;
        UErrorCode status = U_ZERO_ERROR;
        api->setMillis(calendar, *ms, &status);
        return U_SUCCESS(status);
    }

    std::optional<std::int32_t> field(UCalendarDateFields f) const {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t value = api->get(calendar, f, &status);
        if (U_FAILURE(status)) return std::nullopt;
        return value;
    }

    std::optional<Date> time() const {
        UErrorCode status = U_ZERO_ERROR;
        const UDate ms = api->getMillis(calendar, &status);
        if (U_FAILURE(status) || !std::isfinite(ms) || std::fabs(ms) > maxMillis) return std::nullopt;
        return Date::fromUnix(ms / 1000.0);
    }
};

Calendar::Calendar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Calendar::Calendar(const Calendar& other) : impl_(other.impl_->clone()) {}
Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) impl_ = other.impl_->clone();
    return *this;
}
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

std::optional<Calendar> Calendar::make(const std::string& timeZone, const std::string& localeName) {
    const icu::Library* api = icu::library();
    if (api == nullptr) return std::nullopt;
    const std::u16string zone = utf16(timeZone);
    std::array<UChar, 128> canonical{};
    UBool isSystemID = false;
    UErrorCode status = U_ZERO_ERROR;
    api->canonicalTimeZoneID(zone.data(), static_cast<std::int32_t>(zone.size()), canonical.data(),
                             static_cast<std::int32_t>(canonical.size()), &isSystemID, &status);
    if (U_FAILURE(status) || !isSystemID) return std::nullopt;
    const std::string locale = withoutCharset(localeName);
    UCalendar* calendar = openCalendar(*api, &zone, locale);
    if (calendar == nullptr) return std::nullopt;
    return Calendar(std::make_unique<Impl>(api, calendar, locale));
}

Calendar Calendar::system() {
    const icu::Library* api = icu::library();
    if (api == nullptr) return Calendar(std::make_unique<Impl>(nullptr, nullptr, ""));
    // The default zone follows $TZ; the default locale $LC_ALL, $LC_MESSAGES or $LANG.
    const std::string locale = api->defaultLocale();
    return Calendar(std::make_unique<Impl>(api, openCalendar(*api, nullptr, locale), locale));
}

std::string Calendar::identifier() const {
    if (impl_->calendar == nullptr) return "unavailable";
    UErrorCode status = U_ZERO_ERROR;
    const char* type = impl_->api->getType(impl_->calendar, &status);
    return U_SUCCESS(status) && type != nullptr ? type : "";
}

std::string Calendar::timeZoneIdentifier() const {
    if (impl_->calendar == nullptr) return "";
    std::array<UChar, 128> id{};
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        impl_->api->getTimeZoneID(impl_->calendar, id.data(), static_cast<std::int32_t>(id.size()), &status);
    if (U_FAILURE(status)) return "";
    return utf8(id.data(), std::min(length, static_cast<std::int32_t>(id.size())));
}

std::string Calendar::localeIdentifier() const {
    return impl_->locale;
}

int Calendar::firstWeekday() const {
    if (impl_->calendar == nullptr) return 1;
    return impl_->api->getAttribute(impl_->calendar, UCAL_FIRST_DAY_OF_WEEK);
}

void Calendar::setFirstWeekday(int weekday) {
    if (impl_->calendar != nullptr && weekday >= 1 && weekday <= 7) {
        impl_->api->setAttribute(impl_->calendar, UCAL_FIRST_DAY_OF_WEEK, weekday);
    }
}

std::optional<Date> Calendar::startOfDay(Date date) const {
    if (!impl_->at(date)) return std::nullopt;
    for (const auto f : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) {
        impl_->api->set(impl_->calendar, f, 0);
    }
    return impl_->time();
}

std::optional<Date> Calendar::addingDays(std::int64_t days, Date date) const {
    if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    if (!impl_->at(date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    impl_->api->add(impl_->calendar, UCAL_DATE, static_cast<std::int32_t>(days), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return impl_->time();
}

std::optional<int> Calendar::weekday(Date date) const {
    if (!impl_->at(date)) return std::nullopt;
    return impl_->field(UCAL_DAY_OF_WEEK);
}

Calendar::Components Calendar::yearMonthDay(Date date) const {
    if (!impl_->at(date)) return {};
    Components components;
    if (const auto y = impl_->field(UCAL_YEAR)) components.year = *y;
    if (const auto m = impl_->field(UCAL_MONTH)) components.month = *m + 1;
    if (const auto d = impl_->field(UCAL_DATE)) components.day = *d;
    return components;
}

std::optional<Calendar::DayIdentity> Calendar::dayIdentity(Date date) const {
    if (!impl_->at(date)) return std::nullopt;
    const auto era = impl_->field(UCAL_ERA), year = impl_->field(UCAL_YEAR), month = impl_->field(UCAL_MONTH),
               leap = impl_->field(UCAL_IS_LEAP_MONTH), day = impl_->field(UCAL_DATE);
    if (!era || !year || !month || !leap || !day) return std::nullopt;
    return DayIdentity{*era, *year, *month, *leap, *day};
}

bool Calendar::isDateInSameDay(Date a, Date b) const {
    const auto first = dayIdentity(a);
    const auto second = dayIdentity(b);
    return first && second && *first == *second;
}

std::vector<std::string> Calendar::shortWeekdaySymbols() const {
    if (impl_->calendar == nullptr) return {};
    const icu::Library& api = *impl_->api;
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = api.openFormat(UDAT_NONE, UDAT_SHORT, impl_->locale.c_str(), nullptr, 0, nullptr, 0, &status);
    std::vector<std::string> result;
    if (U_FAILURE(status) || format == nullptr) {
        if (format != nullptr) api.closeFormat(format);
        return result;
    }
    // ICU counts weekdays from 1 = Sunday.
    for (std::int32_t day = UCAL_SUNDAY; day <= UCAL_SATURDAY; ++day) {
        std::array<UChar, 64> name{};
        status = U_ZERO_ERROR;
        const std::int32_t length = api.getSymbols(format, UDAT_SHORT_WEEKDAYS, day, name.data(),
                                                   static_cast<std::int32_t>(name.size()), &status);
        if (U_FAILURE(status)) {
            result.clear();
            break;
        }
        result.push_back(utf8(name.data(), std::min(length, static_cast<std::int32_t>(name.size()))));
    }
    api.closeFormat(format);
    return result;
}

} // namespace platform::foundation
