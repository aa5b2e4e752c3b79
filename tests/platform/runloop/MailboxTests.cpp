// The loop of a long-running program and its mailbox, driven directly: work posted from other
// threads runs on the loop's thread in order, a closed mailbox takes nothing, and a session on
// the loop ends at its end or on a stop signal.

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>

#include "platform/runloop/ForegroundLoop.h"
#include "platform/runloop/Mailbox.h"
#include "platform/runloop/SessionClock.h"
#include "platform/runloop/ThreadAffinity.h"

using platform::foundation::Date;
using platform::runloop::ForegroundLoop;
using platform::runloop::Mailbox;
using platform::runloop::SessionClock;

namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

} // namespace

TEST(Mailbox, JobsFromOtherThreadsRunOnTheLoopsThreadInOrder) {
    Mailbox mailbox;
    EXPECT_FALSE(readable(mailbox.fileDescriptor()));
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(mailbox.post([&ran, &threads, i] {
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
        }
    });
    poster.join();
    EXPECT_TRUE(readable(mailbox.fileDescriptor())) << "waiting jobs wake the loop";
    EXPECT_TRUE(ran.empty()) << "nothing runs before the loop takes it";
    mailbox.runPending();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (const auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_FALSE(readable(mailbox.fileDescriptor())) << "taken jobs leave nothing to wake for";
}

TEST(Mailbox, AClosedMailboxTakesNothingAndDropsWhatWaited) {
    Mailbox mailbox;
    bool ran = false;
    EXPECT_TRUE(mailbox.post([&] { ran = true; }));
    mailbox.close();
    EXPECT_FALSE(mailbox.post([&] { ran = true; }));
    mailbox.runPending();
    EXPECT_FALSE(ran);
}

TEST(ForegroundLoop, ASessionInRealTimeRunsWhatIsDueAndEndsAtItsEnd) {
    const auto clock = SessionClock::makeReal();
    const Date end = clock->now() + 0.3;
    std::vector<Date> ranUntil;
    ForegroundLoop loop;
    loop.driveSession(
        *clock, end, [&](Date moment) { ranUntil.push_back(moment); },
        [&]() -> std::optional<Date> { return clock->now() + 0.1; });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_GE(clock->now(), end);
    // One step at the start, then one each time something came due.
    EXPECT_GE(ranUntil.size(), 3u);
    EXPECT_LE(ranUntil.size(), 20u) << "the loop sleeps until the next moment due";
}

TEST(ForegroundLoop, VirtualTimeStandsStillUntilWorkMovesIt) {
    const auto clock = SessionClock::makeVirtual(Date(1000));
    Mailbox mailbox;
    int steps = 0;
    ForegroundLoop loop;
    loop.mailbox = &mailbox;
    loop.driveSession(
        *clock, Date(1060), [&](Date) { ++steps; }, [] { return std::optional<Date>(Date(1001)); });
    // Posted before the loop runs: it moves the clock past the end, which ends the loop.
    ASSERT_TRUE(mailbox.post([&] { clock->moveTo(Date(1060)); }));
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(clock->now(), Date(1060));
    EXPECT_EQ(steps, 0) << "virtual time is never run by the loop itself";
}

TEST(ForegroundLoop, AStopSignalEndsTheLoopBetweenSteps) {
    const auto clock = SessionClock::makeVirtual(Date(0));
    Mailbox mailbox;
    bool after = false;
    ForegroundLoop loop;
    loop.mailbox = &mailbox;
    loop.driveSession(
        *clock, std::nullopt, [](Date) {}, [] { return std::optional<Date>(); });
    // The loop holds the signal for itself; sent to this thread, it is taken, not fatal.
    ASSERT_TRUE(mailbox.post([&] {
        // A stop signal to this thread, as Ctrl-C or a polite kill reaches it.
        pthread_kill(pthread_self(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
        EXPECT_TRUE(mailbox.post([&] { after = true; }));
    }));
    EXPECT_EQ(loop.run(), 0);
    EXPECT_FALSE(after) << "nothing runs once the loop has been told to stop";
}

TEST(ThreadAffinity, AnObjectUsedFromAnotherThreadStopsTheProgram) {
#if !defined(METRONOME_CHECK_INVARIANTS)
    GTEST_SKIP() << "invariants are checked in the sanitizer, fuzz and debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const platform::runloop::ThreadAffinity affinity;
    affinity.check();
    EXPECT_DEATH(std::thread([&] { affinity.check(); }).join(), "used from a thread other than its own");
#endif
}

// A call answered or given up: a caller that stopped waiting before its job began never has it
// run later; one whose job began gets its answer however long it takes.
TEST(Mailbox, ACallRunsAndAnswersOrNeverRuns) {
    using namespace std::chrono_literals;
    Mailbox mailbox;
    std::atomic<int> ran = 0;
    // The loop is busy: the call gives up, and its job is not run when the loop comes back.
    EXPECT_THROW(mailbox.call<int>([&] { return ++ran; }, 20ms), Mailbox::Unanswered);
    mailbox.runPending();
    EXPECT_EQ(ran.load(), 0);

    // Begun in time: answered, even when the job itself outlasts the wait.
    std::thread loop([&] {
        while (!readable(mailbox.fileDescriptor())) std::this_thread::sleep_for(1ms);
        mailbox.runPending();
    });
    EXPECT_EQ(mailbox.call<int>(
                  [&] {
                      std::this_thread::sleep_for(700ms);
                      return ++ran;
                  },
                  500ms),
              1);
    loop.join();

    // What the job throws reaches the caller; a closed mailbox answers nothing.
    std::thread thrower([&] {
        while (!readable(mailbox.fileDescriptor())) std::this_thread::sleep_for(1ms);
        mailbox.runPending();
    });
    EXPECT_THROW(mailbox.call<int>([]() -> int { throw std::invalid_argument("bad"); }, 10s), std::invalid_argument);
    thrower.join();
    mailbox.close();
    EXPECT_THROW(mailbox.call<int>([&] { return ++ran; }, 10s), Mailbox::Unanswered);
    // The core's one error: the work failed, as a front words any failure.
    try {
        mailbox.call<int>([&] { return ++ran; }, 10s);
        ADD_FAILURE() << "answered by a closed mailbox";
    } catch (const platform::foundation::Error& e) {
        EXPECT_EQ(e.kind(), platform::foundation::Error::Kind::failed);
        EXPECT_EQ(e.message(), "the session is not answering");
    }
    EXPECT_EQ(ran.load(), 1);
}
