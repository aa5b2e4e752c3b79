/*
 * Two clocks behind one interface: one holds a moment that only moveTo() advances, the other adds
 * a fixed offset to the system clock.
 */
#include "platform/runloop/SessionClock.h"

#include <chrono>

namespace platform::runloop {

using foundation::Date;

namespace {

class VirtualClock final : public SessionClock {
public:
    explicit VirtualClock(Date start) : now_(start) {}
    Date now() const override { return now_; }
    bool isVirtual() const override { return true; }
    // From 100, a move to 40 leaves 100.
    void moveTo(Date moment) override { now_ = std::max(now_, moment); }

private:
    Date now_;
};

class RealClock final : public SessionClock {
public:
    // If `start` is 1000 and the system reads 400, the offset is 600 and now() begins at 1000.
    explicit RealClock(std::optional<Date> start) : offset_(start ? start->timeIntervalSince(system_.now()) : 0) {}
    Date now() const override { return system_.now() + offset_; }
    bool isVirtual() const override { return false; }
    void moveTo(Date) override {}

private:
    // Declared before offset_, whose initializer reads it.
    foundation::SystemClock system_;
    double offset_;
};

} // namespace

std::unique_ptr<SessionClock> SessionClock::makeVirtual(Date start) {
    return std::make_unique<VirtualClock>(start);
}

std::unique_ptr<SessionClock> SessionClock::makeReal(std::optional<Date> start) {
    return std::make_unique<RealClock>(start);
}

} // namespace platform::runloop
