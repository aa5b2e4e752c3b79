#pragma once

#include <memory>

#include "platform/foundation/Clock.h"

namespace platform::runloop {

// Seconds in a day, as the session counts its budget and lengths of time.
inline constexpr double secondsPerDay = 24 * 60 * 60;

// The clock of a host session: real time (from a chosen start, if given), or virtual time that
// stands still until the session moves it to the next moment it has something to do.
class SessionClock : public foundation::Clock {
public:
    // Virtual time, starting at `start`.
    static std::unique_ptr<SessionClock> makeVirtual(foundation::Date start);
    // Real time; with `start`, the clock reads `start` now and runs on from there.
    static std::unique_ptr<SessionClock> makeReal(std::optional<foundation::Date> start = std::nullopt);

    virtual bool isVirtual() const = 0;
    // Virtual: moves to `moment` (never back). Real: nothing, time moves by itself.
    virtual void moveTo(foundation::Date moment) = 0;
    // The moment on a clock that never steps: `now()` as it read when the clock was made, run on
    // by the machine's monotonic clock. A wall clock set anew (or a machine that slept) moves
    // `now()` and not this, so what is due after a length of time is kept on it. Virtual time:
    // `now()`.
    virtual foundation::Date monotonic() const = 0;
};

} // namespace platform::runloop
