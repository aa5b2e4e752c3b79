// The one clock of both long-running programs: virtual time that moves only forward and only
// when told, real time from a chosen start.

#include <gtest/gtest.h>

#include "platform/runloop/SessionClock.h"

using platform::foundation::Date;
using platform::foundation::SystemClock;
using platform::runloop::SessionClock;

TEST(SessionClock, VirtualTimeMovesOnlyForwardAndOnlyWhenTold) {
    const auto clock = SessionClock::makeVirtual(Date(100));
    EXPECT_TRUE(clock->isVirtual());
    EXPECT_EQ(clock->now(), Date(100));
    clock->moveTo(Date(160));
    EXPECT_EQ(clock->now(), Date(160));
    // Asking for 120 while the clock stands at 160 is neither an error nor a step back: the call
    // returns and the reading stays at 160.
    clock->moveTo(Date(120));
    EXPECT_EQ(clock->now(), Date(160)) << "never back";
}

TEST(SessionClock, RealTimeRunsOnFromAChosenStart) {
    const auto clock = SessionClock::makeReal(Date(5000));
    EXPECT_FALSE(clock->isVirtual());
    // The one-second tolerance covers what passes between making the clock and reading it, since
    // real time is already running.
    EXPECT_NEAR(clock->now().timeIntervalSince(Date(5000)), 0, 1);
    clock->moveTo(Date(9000));
    // A clock that had obeyed would read about 9000; the bound leaves two seconds for the test
    // itself to run.
    EXPECT_LT(clock->now(), Date(5002)) << "real time is not moved";
    const auto system = SessionClock::makeReal();
    EXPECT_NEAR(system->now().timeIntervalSince(SystemClock().now()), 0, 1);
}

TEST(SessionClock, TheMonotonicReadingStartsAtTheWallClocksAndIsVirtualTimeInVirtualTime) {
    const auto virtualClock = SessionClock::makeVirtual(Date(100));
    virtualClock->moveTo(Date(160));
    EXPECT_EQ(virtualClock->monotonic(), Date(160));
    const auto real = SessionClock::makeReal(Date(5000));
    EXPECT_NEAR(real->monotonic().timeIntervalSince(Date(5000)), 0, 1);
    const Date earlier = real->monotonic();
    // Two readings in a row may be equal, so only a smaller second one fails.
    EXPECT_LE(earlier, real->monotonic()) << "never back";
}
