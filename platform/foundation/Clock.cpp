/*
 * Reads the system clock and passes its time since 1970, as fractional seconds, to Date::fromUnix.
 */
#include "platform/foundation/Clock.h"

#include <chrono>

namespace platform::foundation {

Date SystemClock::now() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromUnix(std::chrono::duration<double>(sinceEpoch).count());
}

} // namespace platform::foundation
