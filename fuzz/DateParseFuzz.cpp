// The times a person gives `--now`: ISO-8601 or Unix seconds. What reads is a finite instant
// that writes as ISO-8601, and that text reads back as the same instant to the millisecond
// (the text keeps milliseconds, cut towards the past). The text read back need not write the
// same text again: ".178" is a little under 0.178 s once counted from 2001, and writes ".177".

#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Date.h"

using platform::foundation::Date;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);
    const auto iso = Date::parseISO8601(text);
    const auto date = Date::parse(text);
    if (iso) FUZZ_CHECK(date == iso);
    if (!date) return 0;

    const double seconds = date->timeIntervalSince1970();
    FUZZ_CHECK(std::isfinite(seconds));
    const std::string written = date->isoString();
    const auto again = Date::parseISO8601(written);
    // Years 0001...9999 are written in the form that reads back; an offset can take an instant
    // a little past either end.
    constexpr double first = -62135596800.0, end = 253402300800.0;
    if (seconds >= first && seconds < end) {
        FUZZ_CHECK(again);
        const double lost = seconds - again->timeIntervalSince1970();
        FUZZ_CHECK(lost >= -1e-6 && lost < 0.001 + 1e-6);
    }
    return 0;
}
