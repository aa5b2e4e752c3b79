#pragma once

// ICU's C interface, loaded on first use: a process that needs no calendar or plural rules
// never pays for loading ICU. Only the platform's own files include this.

#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/upluralrules.h>

namespace platform::foundation::icu {

struct Library {
    decltype(&::ucal_open) open = nullptr;
    decltype(&::ucal_clone) clone = nullptr;
    decltype(&::ucal_close) close = nullptr;
    decltype(&::ucal_setMillis) setMillis = nullptr;
    decltype(&::ucal_getMillis) getMillis = nullptr;
    decltype(&::ucal_get) get = nullptr;
    decltype(&::ucal_set) set = nullptr;
    decltype(&::ucal_add) add = nullptr;
    decltype(&::ucal_getAttribute) getAttribute = nullptr;
    decltype(&::ucal_setAttribute) setAttribute = nullptr;
    decltype(&::ucal_getType) getType = nullptr;
    decltype(&::ucal_getTimeZoneID) getTimeZoneID = nullptr;
    decltype(&::ucal_getCanonicalTimeZoneID) canonicalTimeZoneID = nullptr;
    decltype(&::udat_open) openFormat = nullptr;
    decltype(&::udat_close) closeFormat = nullptr;
    decltype(&::udat_getSymbols) getSymbols = nullptr;
    decltype(&::uloc_getDefault) defaultLocale = nullptr;
    decltype(&::uloc_countAvailable) countAvailableLocales = nullptr;
    decltype(&::uloc_getAvailable) availableLocale = nullptr;
    decltype(&::uplrules_open) openPluralRules = nullptr;
    decltype(&::uplrules_select) selectPlural = nullptr;
    decltype(&::uplrules_close) closePluralRules = nullptr;
    decltype(&::u_charType) charType = nullptr;
};

// Absent when ICU cannot be loaded.
[[nodiscard]] const Library* library();
// Whether this process has loaded ICU (asked library() for it), for checking that work which
// should not need ICU does not load it.
bool loaded();

} // namespace platform::foundation::icu
