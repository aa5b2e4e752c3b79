// Two calendars behind one interface. A Gregorian calendar, which nearly everyone has, is
// computed here from the system's time-zone files: loading ICU costs a process about 4.5 MB and
// more time than the rest of a widget request together. Every other calendar system (Buddhist,
// Japanese, Persian, ...) is ICU's, loaded on first use. The native calendar gives exactly what
// ICU's GregorianCalendar gives (its arithmetic is ICU's, step by step), so which one a process
// gets is invisible; where this code cannot be sure of that, it leaves the work to ICU.

#include "platform/foundation/Calendar.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/foundation/CalendarInternal.h"
#include "platform/foundation/CivilDays.h"
#include "platform/foundation/ICULibrary.h"
#include "platform/foundation/TimeZone.h"

namespace platform::foundation {
namespace {

// Milliseconds ICU's calendars accept (a little inside its own limits of about ±5.8 million
// years), so an instant beyond them is refused here rather than inside ICU.
constexpr double maxMillis = 1.8e17;

std::optional<double> millis(Date date) {
    const double ms = date.timeIntervalSince1970() * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > maxMillis) return std::nullopt;
    return ms;
}

std::optional<Date> dateFromMillis(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms) > maxMillis) return std::nullopt;
    return Date::fromUnix(ms / 1000.0);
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

std::vector<std::string> icuShortWeekdaySymbols(const std::string& locale) {
    const icu::Library* api = icu::library();
    if (api == nullptr) return {};
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = api->openFormat(UDAT_NONE, UDAT_SHORT, locale.c_str(), nullptr, 0, nullptr, 0, &status);
    std::vector<std::string> result;
    if (U_FAILURE(status) || format == nullptr) {
        if (format != nullptr) api->closeFormat(format);
        return result;
    }
    // ICU counts weekdays from 1 = Sunday.
    for (std::int32_t day = UCAL_SUNDAY; day <= UCAL_SATURDAY; ++day) {
        std::array<UChar, 64> name{};
        status = U_ZERO_ERROR;
        const std::int32_t length = api->getSymbols(format, UDAT_SHORT_WEEKDAYS, day, name.data(),
                                                    static_cast<std::int32_t>(name.size()), &status);
        if (U_FAILURE(status)) {
            result.clear();
            break;
        }
        result.push_back(utf8(name.data(), std::min(length, static_cast<std::int32_t>(name.size()))));
    }
    api->closeFormat(format);
    return result;
}

// --- What the native calendar knows of locales (CLDR 42, as in ICU 72) ---

// A locale the native calendar is sure of: "en_US", "de", "de_AT@calendar=gregorian",
// "en_US_POSIX". Other forms (lower-case regions, scripts, variants, other keywords) ICU reads
// in ways of its own, so they are ICU's.
struct SimpleLocale {
    std::string_view language;
    std::string_view region; // given, or the language's most likely one
};

bool allOf(std::string_view text, char low, char high) {
    return std::all_of(text.begin(), text.end(), [=](char c) { return c >= low && c <= high; });
}

// The region ICU assumes for a locale without one (CLDR's likely subtags), for the languages
// that matter most; any other language without a region is ICU's.
std::optional<std::string_view> likelyRegion(std::string_view language) {
    static constexpr std::pair<std::string_view, std::string_view> regions[] = {
        {"ar", "EG"}, {"cs", "CZ"}, {"da", "DK"}, {"de", "DE"}, {"el", "GR"}, {"en", "US"}, {"es", "ES"}, {"fi", "FI"},
        {"fr", "FR"}, {"he", "IL"}, {"hu", "HU"}, {"it", "IT"}, {"ja", "JP"}, {"ko", "KR"}, {"nb", "NO"}, {"nl", "NL"},
        {"pl", "PL"}, {"pt", "BR"}, {"ro", "RO"}, {"ru", "RU"}, {"sv", "SE"}, {"tr", "TR"}, {"uk", "UA"}, {"zh", "CN"},
    };
    for (const auto& [lang, region] : regions) {
        if (lang == language) return region;
    }
    return std::nullopt;
}

std::optional<SimpleLocale> simpleLocale(std::string_view name) {
    if (name == "en_US_POSIX") return SimpleLocale{"en", "US"};
    bool gregorianKeyword = false;
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        if (name.substr(at) != "@calendar=gregorian") return std::nullopt;
        gregorianKeyword = true;
        name = name.substr(0, at);
    }
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3 || !allOf(language, 'a', 'z')) return std::nullopt;
    std::string_view region;
    if (underscore != std::string_view::npos) {
        region = name.substr(underscore + 1);
        if (region.size() != 2 || !allOf(region, 'A', 'Z')) return std::nullopt;
    } else if (const auto likely = likelyRegion(language)) {
        region = *likely;
    } else {
        return std::nullopt;
    }
    // The regions whose preferred calendar is not the Gregorian one.
    if (!gregorianKeyword && (region == "TH" || region == "AF" || region == "IR" || region == "SA")) {
        return std::nullopt;
    }
    return SimpleLocale{language, region};
}

// CLDR's weekData firstDay: 1 = Sunday ... 7 = Saturday.
int firstWeekdayOfRegion(std::string_view region) {
    static constexpr std::string_view sunday[] = {"AG", "AS", "BD", "BR", "BS", "BT", "BW", "BZ", "CA", "CO", "DM",
                                                  "DO", "ET", "GT", "GU", "HK", "HN", "ID", "IL", "IN", "JM", "JP",
                                                  "KE", "KH", "KR", "LA", "MH", "MM", "MO", "MT", "MX", "MZ", "NI",
                                                  "NP", "PA", "PE", "PH", "PK", "PR", "PT", "PY", "SA", "SG", "SV",
                                                  "TH", "TT", "TW", "UM", "US", "VE", "VI", "WS", "YE", "ZA", "ZW"};
    static constexpr std::string_view saturday[] = {"AE", "AF", "BH", "DJ", "DZ", "EG", "IQ", "IR",
                                                    "JO", "KW", "LY", "OM", "QA", "SD", "SY"};
    if (std::find(std::begin(sunday), std::end(sunday), region) != std::end(sunday)) return 1;
    if (std::find(std::begin(saturday), std::end(saturday), region) != std::end(saturday)) return 7;
    if (region == "MV") return 6;
    return 2;
}

// The abbreviated weekday names of the languages the app ships, the same in every region.
const std::array<const char*, 7>* builtInShortWeekdays(std::string_view language) {
    static constexpr std::array<const char*, 7> english{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 7> german{"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    if (language == "en") return &english;
    if (language == "de") return &german;
    return nullptr;
}

// --- Which zones the native calendar takes ---

// Zones that the system's tz database has and ICU's built-in data (2022e in ICU 72) has not:
// ICU refuses them, so the native calendar leaves them to it.
bool isNewerThanICU(std::string_view id) {
    return id == "America/Ciudad_Juarez" || id == "America/Coyhaique";
}

std::shared_ptr<const TimeZone> nativeZone(std::string_view id) {
    if (isNewerThanICU(id)) return nullptr;
    return TimeZone::named(std::string(id));
}

// ICU's test of whether $TZ names a zone rather than holding a POSIX rule: letters, then at most
// two digits ("GMT+11"), and the four old US names.
bool isOlsonStyle(std::string_view id) {
    std::size_t i = 0;
    while (i < id.size() && (id[i] < '0' || id[i] > '9') && id[i] != ',') ++i;
    const std::size_t digitsEnd = i + 2;
    while (i < id.size() && id[i] >= '0' && id[i] <= '9' && i < digitsEnd) ++i;
    return i == id.size() || id == "PST8PDT" || id == "MST7MDT" || id == "CST6CDT" || id == "EST5EDT";
}

// ICU drops these prefixes of zone names, as the C library's folders of variants.
std::string_view withoutZonePrefix(std::string_view id) {
    if (id.substr(0, 6) == "posix/" || id.substr(0, 6) == "right/") id.remove_prefix(6);
    return id;
}

struct NamedZone {
    std::string id;
    std::shared_ptr<const TimeZone> zone;
};

// A zone the system names by a path: ICU's own data decides unless the native zone surely is the
// one ICU would use. ICU checks a name of 3 or 4 letters against the C library's standard offset
// and gives up on it when they differ, which negative daylight-saving time ("Eire") makes them do.
std::optional<NamedZone> systemNamedZone(std::string_view id) {
    id = withoutZonePrefix(id);
    if (!isOlsonStyle(id)) return std::nullopt;
    auto zone = nativeZone(id);
    if (!zone) return std::nullopt;
    const auto& footer = zone->data().footer;
    if (id.size() >= 3 && id.size() <= 4 && footer && footer->daylightOffset &&
        *footer->daylightOffset < footer->standardOffset) {
        return std::nullopt;
    }
    return NamedZone{std::string(id), std::move(zone)};
}

// $TZ when it holds a POSIX rule ("EST5EDT,M3.2.0,M11.1.0"): the C library follows it, so the
// calendar does too, named by the rule. (ICU would ignore such a rule and use /etc/localtime.)
std::optional<NamedZone> ruleOfTZ() {
    const char* tz = std::getenv("TZ");
    if (tz == nullptr || tz[0] == ':' || isOlsonStyle(tz)) return std::nullopt;
    auto zone = TimeZone::fromRule(tz);
    if (!zone) return std::nullopt;
    return NamedZone{tz, std::move(zone)};
}

bool sameFileContents(const std::string& a, const std::string& b) {
    FILE* first = std::fopen(a.c_str(), "rb");
    FILE* second = first != nullptr ? std::fopen(b.c_str(), "rb") : nullptr;
    bool same = first != nullptr && second != nullptr;
    while (same) {
        char x[4096], y[4096];
        const std::size_t n = std::fread(x, 1, sizeof x, first);
        same = std::fread(y, 1, sizeof y, second) == n && std::memcmp(x, y, n) == 0;
        if (n < sizeof x) break;
    }
    if (first != nullptr) std::fclose(first);
    if (second != nullptr) std::fclose(second);
    return same;
}

// The zone ICU takes for its default, found the way it finds it: $TZ, else the zone file
// /etc/localtime links to.
std::optional<NamedZone> systemZone() {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view id = tz;
        if (!isOlsonStyle(id)) return ruleOfTZ();
        if (!id.empty() && id[0] == ':') id.remove_prefix(1);
        return systemNamedZone(id);
    }
    char* resolved = realpath("/etc/localtime", nullptr);
    if (resolved == nullptr) {
        // No zone configured: the C library and ICU count in UTC.
        if (auto utc = nativeZone("UTC")) return NamedZone{"UTC", std::move(utc)};
        return std::nullopt;
    }
    const std::string path = resolved;
    std::free(resolved);
    if (path != "/etc/localtime") {
        const auto at = path.find("/zoneinfo/");
        if (at == std::string::npos) return std::nullopt;
        return systemNamedZone(std::string_view(path).substr(at + 10));
    }
    // A copy of a zone's file, not a link: /etc/timezone names it. (ICU searches the zone folder
    // for a file with the same bytes; the name it finds may be another name of the same zone.)
    FILE* file = std::fopen("/etc/timezone", "r");
    if (file == nullptr) return std::nullopt;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return std::nullopt;
    std::string id = line;
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (!timezone_detail::isZoneName(id) || !sameFileContents("/etc/localtime", "/usr/share/zoneinfo/" + id)) {
        return std::nullopt;
    }
    return systemNamedZone(id);
}

// The locale ICU takes for its default: the C library's message locale when a program has set
// one, else $LC_ALL, $LC_MESSAGES or $LANG, without character set; "C" and "POSIX" are
// "en_US_POSIX". Absent for what ICU rewrites in ways of its own ("de_DE@euro" is "de_DE_EURO").
std::optional<std::string> systemLocale() {
    const auto isPlain = [](const char* name) {
        return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
    };
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    if (isPlain(name)) {
        name = std::getenv("LC_ALL");
        if (name == nullptr) name = std::getenv("LC_MESSAGES");
        if (name == nullptr) name = std::getenv("LANG");
    }
    if (isPlain(name)) return "en_US_POSIX";
    std::string id = name;
    if (id.find('@') != std::string::npos) return std::nullopt;
    id = id.substr(0, id.find('.'));
    if (id == "C" || id == "POSIX") return "en_US_POSIX";
    if (id.empty()) return std::nullopt;
    return id;
}

// --- The native Gregorian calendar: ICU's GregorianCalendar, step by step ---

constexpr double millisPerDay = 86400000.0;
// ICU's calendars are lenient: an instant set beyond these is moved to them.
constexpr double icuMinMillis = -184303902528000000.0;
constexpr double icuMaxMillis = 183882168921600000.0;
// Julian day numbers: 1970-01-01, the Gregorian cutover (1582-10-15) and "day zero" of ICU's
// Julian-calendar arithmetic (Saturday, 0000-12-30 Gregorian).
constexpr std::int64_t julianDayOf1970 = 2440588;
constexpr std::int64_t cutoverJulianDay = 2299161;
constexpr std::int64_t julianEpochJulianDay = 1721424;

// How far a change of offset can move whole days of milliseconds off the calendar day.
constexpr double maxDayShift = 2;

double pinned(double ms) {
    return std::clamp(ms, icuMinMillis, icuMaxMillis);
}

// Whole seconds for the zone, as ICU rounds (down). The caller keeps `ms` within ICU's range.
std::int64_t secondsOf(double ms) {
    return static_cast<std::int64_t>(std::floor(ms / 1000.0));
}

struct Fields {
    std::int32_t era = 1; // 0 BC, 1 AD
    std::int32_t year = 1;
    std::int32_t month = 0; // 0-based
    std::int32_t day = 1;
    std::int32_t weekday = 1; // 1 = Sunday
    std::int32_t millisInDay = 0;
    double days = 0; // local days since 1970-01-01
};

struct Gregorian {
    std::shared_ptr<const TimeZone> zone;
    std::string zoneId;
    int firstWeekday = 1;
    std::string language;

    std::int32_t offsetMillis(double ms) const { return zone->offsetAt(secondsOf(ms)) * 1000; }

    Fields fields(double ms) const {
        Fields f;
        const double local = ms + offsetMillis(ms);
        f.days = std::floor(local / millisPerDay);
        f.millisInDay = static_cast<std::int32_t>(local - f.days * millisPerDay);
        const std::int64_t julianDay = static_cast<std::int64_t>(f.days) + julianDayOf1970;
        std::int64_t year = 0;
        if (julianDay >= cutoverJulianDay) {
            const auto date = civilFromDays(static_cast<std::int64_t>(f.days));
            year = date.year;
            f.month = date.month - 1;
            f.day = date.day;
        } else {
            // The Julian calendar before the cutover, as ICU counts it.
            static constexpr std::int32_t daysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
            static constexpr std::int32_t leapDaysBefore[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
            const std::int64_t epochDay = julianDay - julianEpochJulianDay;
            year = floorDiv(4 * epochDay + 1464, 1461);
            const std::int64_t january1 = 365 * (year - 1) + floorDiv(year - 1, 4);
            const auto dayOfYear = static_cast<std::int32_t>(epochDay - january1);
            const bool leap = year % 4 == 0;
            const std::int32_t correction = dayOfYear >= (leap ? 60 : 59) ? (leap ? 1 : 2) : 0;
            f.month = (12 * (dayOfYear + correction) + 6) / 367;
            f.day = dayOfYear - (leap ? leapDaysBefore : daysBefore)[f.month] + 1;
        }
        f.era = year < 1 ? 0 : 1;
        f.year = static_cast<std::int32_t>(year < 1 ? 1 - year : year);
        f.weekday = static_cast<std::int32_t>(julianDay + 1 - floorDiv(julianDay + 1, 7) * 7) + 1;
        return f;
    }

    // ICU's computeTime for a wall-clock time: a skipped one becomes the moment the gap ends, a
    // repeated one its first occurrence.
    double instantOf(double local) const {
        const std::int32_t zoneOffset = zone->offsetBeforeChangeAt(secondsOf(local)) * 1000;
        const double instant = local - zoneOffset;
        if (offsetMillis(instant) == zoneOffset) return instant;
        const auto change = zone->transitionAtOrBefore(secondsOf(instant));
        return change ? static_cast<double>(change->at) * 1000.0 : 0.0;
    }

    double startOfDay(double ms) const { return instantOf(fields(ms).days * millisPerDay); }

    // Calendar days: ICU's add() of days, then, where a change of offset skipped or repeated a whole
    // day between (Kiritimati 1994-12-31, Apia 2011-12-30) and that lands a day off, the day found
    // by its date fields with the wall-clock time put on it. A sum moved to the end of the range
    // is left there.
    double addingDays(std::int32_t days, double ms) const {
        if (days == 0) return ms;
        const double t = addingDayLengths(days, ms);
        const Fields from = fields(ms);
        const double wanted = from.days + days;
        const double off = fields(t).days - wanted;
        if (off == 0 || std::abs(off) > maxDayShift) return t;
        return pinned(instantOf(wanted * millisPerDay + from.millisInDay));
    }

    // ICU's add() of days: whole days of milliseconds, then the wall-clock time put back where a
    // change of offset moved it (never by a day or more: Samoa skipped a whole day in 2011).
    double addingDayLengths(std::int32_t days, double ms) const {
        const std::int32_t previousOffset = offsetMillis(ms);
        const std::int32_t previousWallTime = fields(ms).millisInDay;
        double t = pinned(ms + static_cast<double>(days) * millisPerDay);
        std::int32_t wallTime = fields(t).millisInDay;
        if (wallTime == previousWallTime) return t;
        const std::int32_t offset = offsetMillis(t);
        if (offset == previousOffset) return t;
        std::int32_t adjustment = previousOffset - offset;
        adjustment = adjustment >= 0 ? adjustment % 86400000 : -(-adjustment % 86400000);
        const double unadjusted = t;
        if (adjustment != 0) {
            t = pinned(t + adjustment);
            wallTime = fields(t).millisInDay;
        }
        if (wallTime != previousWallTime) {
            // The wall-clock time does not exist that day: the moment the gap ends.
            const auto change = zone->transitionAtOrBefore(secondsOf(adjustment > 0 ? t : unadjusted));
            if (change) t = pinned(static_cast<double>(change->at) * 1000.0);
        }
        return t;
    }
};

} // namespace

struct Calendar::Impl {
    std::string locale;
    std::optional<Gregorian> native;
    // ICU's calendar when not native; null when ICU is missing: nothing can be computed.
    const icu::Library* api = nullptr;
    UCalendar* calendar = nullptr;

    Impl(std::string l, Gregorian g) : locale(std::move(l)), native(std::move(g)) {}
    Impl(const icu::Library* a, UCalendar* c, std::string l) : locale(std::move(l)), api(a), calendar(c) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (calendar != nullptr) api->close(calendar);
    }

    std::unique_ptr<Impl> clone() const {
        if (native) return std::make_unique<Impl>(locale, *native);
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
        if (U_FAILURE(status)) return std::nullopt;
        return dateFromMillis(ms);
    }
};

namespace {

std::optional<Gregorian> gregorian(const std::string& locale, NamedZone zone) {
    const auto simple = simpleLocale(locale);
    if (!simple) return std::nullopt;
    return Gregorian{std::move(zone.zone), std::move(zone.id), firstWeekdayOfRegion(simple->region),
                     std::string(simple->language)};
}

} // namespace

Calendar::Calendar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Calendar::Calendar(const Calendar& other) : impl_(other.impl_->clone()) {}
Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) impl_ = other.impl_->clone();
    return *this;
}
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

std::optional<Calendar> CalendarAccess::makeWithICU(const std::string& timeZone, const std::string& localeName) {
    const icu::Library* api = icu::library();
    if (api == nullptr) return std::nullopt;
    const std::string locale = withoutCharset(localeName);
    // The process's own $TZ rule stands for the zone ICU takes in its place.
    const auto rule = ruleOfTZ();
    const bool isRule = rule && rule->id == timeZone;
    const std::u16string zone = utf16(timeZone);
    if (!isRule) {
        std::array<UChar, 128> canonical{};
        UBool isSystemID = false;
        UErrorCode status = U_ZERO_ERROR;
        api->canonicalTimeZoneID(zone.data(), static_cast<std::int32_t>(zone.size()), canonical.data(),
                                 static_cast<std::int32_t>(canonical.size()), &isSystemID, &status);
        if (U_FAILURE(status) || !isSystemID) return std::nullopt;
    }
    UCalendar* calendar = openCalendar(*api, isRule ? nullptr : &zone, locale);
    if (calendar == nullptr) return std::nullopt;
    return Calendar(std::make_unique<Calendar::Impl>(api, calendar, locale));
}

Calendar CalendarAccess::systemWithICU() {
    const icu::Library* api = icu::library();
    if (api == nullptr) return Calendar(std::make_unique<Calendar::Impl>(nullptr, nullptr, ""));
    // The default zone follows $TZ; the default locale $LC_ALL, $LC_MESSAGES or $LANG.
    const std::string locale = api->defaultLocale();
    return Calendar(std::make_unique<Calendar::Impl>(api, openCalendar(*api, nullptr, locale), locale));
}

bool CalendarAccess::usesICU(const Calendar& calendar) {
    return !calendar.impl_->native;
}

std::optional<Calendar> Calendar::make(const std::string& timeZone, const std::string& localeName) {
    const std::string locale = withoutCharset(localeName);
    std::optional<NamedZone> zone;
    if (auto named = nativeZone(timeZone)) {
        zone = NamedZone{timeZone, std::move(named)};
    } else if (auto rule = ruleOfTZ(); rule && rule->id == timeZone) {
        // The identifier of the system calendar's zone when $TZ holds a rule.
        zone = std::move(rule);
    }
    if (zone) {
        if (auto native = gregorian(locale, std::move(*zone))) {
            return Calendar(std::make_unique<Impl>(locale, std::move(*native)));
        }
    }
    return CalendarAccess::makeWithICU(timeZone, localeName);
}

bool Calendar::knowsLanguageOf(const std::string& locale) {
    const std::string name = withoutCharset(locale);
    const std::string language = name.substr(0, name.find_first_of("_-@"));
    if (builtInShortWeekdays(language) != nullptr || language == "C" || language == "POSIX") return true;
    const icu::Library* api = icu::library();
    if (api == nullptr) return true;
    const std::int32_t count = api->countAvailableLocales();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string_view available = api->availableLocale(i);
        if (available.substr(0, available.find('_')) == language) return true;
    }
    return false;
}

Calendar Calendar::system() {
    if (const auto locale = systemLocale()) {
        if (auto zone = systemZone()) {
            if (auto native = gregorian(*locale, std::move(*zone))) {
                return Calendar(std::make_unique<Impl>(*locale, std::move(*native)));
            }
        }
    }
    return CalendarAccess::systemWithICU();
}

std::string Calendar::identifier() const {
    if (impl_->native) return "gregorian";
    if (impl_->calendar == nullptr) return "unavailable";
    UErrorCode status = U_ZERO_ERROR;
    const char* type = impl_->api->getType(impl_->calendar, &status);
    return U_SUCCESS(status) && type != nullptr ? type : "";
}

std::string Calendar::timeZoneIdentifier() const {
    if (impl_->native) return impl_->native->zoneId;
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
    if (impl_->native) return impl_->native->firstWeekday;
    if (impl_->calendar == nullptr) return 1;
    return impl_->api->getAttribute(impl_->calendar, UCAL_FIRST_DAY_OF_WEEK);
}

void Calendar::setFirstWeekday(int weekday) {
    if (weekday < 1 || weekday > 7) return;
    if (impl_->native) {
        impl_->native->firstWeekday = weekday;
    } else if (impl_->calendar != nullptr) {
        impl_->api->setAttribute(impl_->calendar, UCAL_FIRST_DAY_OF_WEEK, weekday);
    }
}

std::optional<Date> Calendar::startOfDay(Date date) const {
    if (impl_->native) {
        const auto ms = millis(date);
        if (!ms) return std::nullopt;
        return dateFromMillis(impl_->native->startOfDay(*ms));
    }
    if (!impl_->at(date)) return std::nullopt;
    for (const auto f : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) {
        impl_->api->set(impl_->calendar, f, 0);
    }
    return impl_->time();
}

std::optional<Date> Calendar::startOfDay(std::int64_t days, Date date) const {
    const auto start = startOfDay(date);
    if (!start) return std::nullopt;
    const auto later = addingDays(days, *start);
    return later ? startOfDay(*later) : std::nullopt;
}

std::optional<Date> Calendar::addingDays(std::int64_t days, Date date) const {
    if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    if (impl_->native) {
        const auto ms = millis(date);
        if (!ms) return std::nullopt;
        return dateFromMillis(impl_->native->addingDays(static_cast<std::int32_t>(days), *ms));
    }
    if (!impl_->at(date)) return std::nullopt;
    const auto from = impl_->field(UCAL_JULIAN_DAY);
    UErrorCode status = U_ZERO_ERROR;
    impl_->api->add(impl_->calendar, UCAL_DATE, static_cast<std::int32_t>(days), &status);
    if (U_FAILURE(status)) return std::nullopt;
    // A whole day skipped or repeated between: the day by its number, at the same wall-clock time.
    const auto to = impl_->field(UCAL_JULIAN_DAY);
    if (from && to) {
        const std::int64_t wanted = *from + days;
        const std::int64_t off = *to - wanted;
        if (off != 0 && std::abs(off) <= static_cast<std::int64_t>(maxDayShift) && impl_->at(date)) {
            impl_->api->set(impl_->calendar, UCAL_JULIAN_DAY, static_cast<std::int32_t>(wanted));
        }
    }
    return impl_->time();
}

std::optional<int> Calendar::weekday(Date date) const {
    if (impl_->native) {
        const auto ms = millis(date);
        if (!ms) return std::nullopt;
        return impl_->native->fields(*ms).weekday;
    }
    if (!impl_->at(date)) return std::nullopt;
    return impl_->field(UCAL_DAY_OF_WEEK);
}

Calendar::Components Calendar::yearMonthDay(Date date) const {
    if (impl_->native) {
        const auto ms = millis(date);
        if (!ms) return {};
        const auto f = impl_->native->fields(*ms);
        return {f.year, f.month + 1, f.day};
    }
    if (!impl_->at(date)) return {};
    Components components;
    if (const auto y = impl_->field(UCAL_YEAR)) components.year = *y;
    if (const auto m = impl_->field(UCAL_MONTH)) components.month = *m + 1;
    if (const auto d = impl_->field(UCAL_DATE)) components.day = *d;
    return components;
}

std::optional<Calendar::DayIdentity> Calendar::dayIdentity(Date date) const {
    if (impl_->native) {
        const auto ms = millis(date);
        if (!ms) return std::nullopt;
        const auto f = impl_->native->fields(*ms);
        // A Gregorian calendar has no leap months.
        return DayIdentity{f.era, f.year, f.month, 0, f.day};
    }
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
    if (impl_->native) {
        if (const auto names = builtInShortWeekdays(impl_->native->language)) {
            return std::vector<std::string>(names->begin(), names->end());
        }
        // Other languages' names come from ICU after all.
        return icuShortWeekdaySymbols(impl_->locale);
    }
    if (impl_->calendar == nullptr) return {};
    return icuShortWeekdaySymbols(impl_->locale);
}

} // namespace platform::foundation
