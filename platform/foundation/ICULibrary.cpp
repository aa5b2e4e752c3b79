/*
 * Opens ICU's two shared libraries at run time and fills one table of function pointers from them.
 * The first call of library() does the work and its result, table or null, is kept for the life of
 * the process; callers must test for null. A separate flag records that the attempt was made, so
 * loaded() can answer without starting it.
 */
#include "platform/foundation/ICULibrary.h"

#include <atomic>

#include <dlfcn.h>
#include <unicode/uvernum.h>

namespace platform::foundation::icu {
namespace {

// ICU's exported names carry its version ("ucal_open_72"); the headers map the plain names onto
// them, so stringifying a plain name after expansion gives the exported one.
#define PLATFORM_ICU_STRING2(x) #x
// The # operator does not expand its argument, so this second level lets the name be expanded
// first; with one level the plain name would be looked up.
#define PLATFORM_ICU_STRING(x) PLATFORM_ICU_STRING2(x)

// F comes from the table's field, so the pointer gets the signature the headers declare.
template <class F>
[[nodiscard]] bool load(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

#define PLATFORM_ICU_LOAD(handle, name, field) load(handle, PLATFORM_ICU_STRING(name), api.field)

std::atomic<bool> wasLoaded{false};

} // namespace

bool loaded() {
    return wasLoaded.load();
}

const Library* library() {
    static const Library* const instance = []() -> const Library* {
        // Set before the libraries are opened, so loaded() is true even when opening fails.
        wasLoaded = true;
        void* common = dlopen("libicuuc.so." PLATFORM_ICU_STRING(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_GLOBAL);
        void* i18n = dlopen("libicui18n.so." PLATFORM_ICU_STRING(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_GLOBAL);
        if (common == nullptr || i18n == nullptr) return nullptr;
        static Library api;
        // One missing name stops the chain and gives null, so no caller sees a partly filled
        // table.
        const bool ok =
            PLATFORM_ICU_LOAD(i18n, ucal_open, open) && PLATFORM_ICU_LOAD(i18n, ucal_clone, clone) &&
            PLATFORM_ICU_LOAD(i18n, ucal_close, close) && PLATFORM_ICU_LOAD(i18n, ucal_setMillis, setMillis) &&
            PLATFORM_ICU_LOAD(i18n, ucal_getMillis, getMillis) && PLATFORM_ICU_LOAD(i18n, ucal_get, get) &&
            PLATFORM_ICU_LOAD(i18n, ucal_set, set) && PLATFORM_ICU_LOAD(i18n, ucal_add, add) &&
            PLATFORM_ICU_LOAD(i18n, ucal_getAttribute, getAttribute) &&
            PLATFORM_ICU_LOAD(i18n, ucal_setAttribute, setAttribute) &&
            PLATFORM_ICU_LOAD(i18n, ucal_getType, getType) &&
            PLATFORM_ICU_LOAD(i18n, ucal_getTimeZoneID, getTimeZoneID) &&
            PLATFORM_ICU_LOAD(i18n, ucal_getCanonicalTimeZoneID, canonicalTimeZoneID) &&
            PLATFORM_ICU_LOAD(i18n, udat_open, openFormat) && PLATFORM_ICU_LOAD(i18n, udat_close, closeFormat) &&
            PLATFORM_ICU_LOAD(i18n, udat_getSymbols, getSymbols) &&
            PLATFORM_ICU_LOAD(common, uloc_getDefault, defaultLocale) &&
            PLATFORM_ICU_LOAD(common, uloc_countAvailable, countAvailableLocales) &&
            PLATFORM_ICU_LOAD(common, uloc_getAvailable, availableLocale) &&
            PLATFORM_ICU_LOAD(i18n, uplrules_open, openPluralRules) &&
            PLATFORM_ICU_LOAD(i18n, uplrules_select, selectPlural) &&
            PLATFORM_ICU_LOAD(i18n, uplrules_close, closePluralRules) &&
            PLATFORM_ICU_LOAD(common, u_charType, charType);
        return ok ? &api : nullptr;
    }();
    return instance;
}

} // namespace platform::foundation::icu
