/*
 * Two clocks for a session: one stands still until `moveTo` pushes it forward, the other follows
 * the system clock, shifted by an offset fixed at construction.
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
    // An earlier moment changes nothing, so time never goes back: at 50, moving to 40 leaves 50.
    void moveTo(Date moment) override { now_ = std::max(now_, moment); }
    Date monotonic() const override { return now_; }

private:
    Date now_;
};

class RealClock final : public SessionClock {
public:
    explicit RealClock(std::optional<Date> start)
        : offset_(start ? start->timeIntervalSince(system_.now()) : 0), startWall_(now()),
          startSteady_(std::chrono::steady_clock::now()) {}
    Date now() const override { return system_.now() + offset_; }
    bool isVirtual() const override { return false; }
    void moveTo(Date) override {}
    // Steady time elapsed since construction, added to the first reading: a step of the wall clock
    // shows in `now` but not here.
    Date monotonic() const override {
        return startWall_ + std::chrono::duration<double>(std::chrono::steady_clock::now() - startSteady_).count();
    }

private:
    // The order matters: `startWall_` is initialized through `now`, which reads `system_` and
    // `offset_`.
    foundation::SystemClock system_;
    double offset_;
    Date startWall_;
    std::chrono::steady_clock::time_point startSteady_;
};

} // namespace

std::unique_ptr<SessionClock> SessionClock::makeVirtual(Date start) {
    return std::make_unique<VirtualClock>(start);
}

std::unique_ptr<SessionClock> SessionClock::makeReal(std::optional<Date> start) {
    return std::make_unique<RealClock>(start);
}

} // namespace platform::runloop
