#pragma once

#include "platform/foundation/Date.h"

namespace platform::foundation {

// Where "now" comes from. Code asks the injected clock, never the system directly, so that a
// test or the command line's --now can fix the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(Date date) : date_(date) {}
    Date now() const override { return date_; }
    void set(Date date) { date_ = date; }
    void advance(double seconds) { date_ = date_ + seconds; }

private:
    Date date_;
};

} // namespace platform::foundation
