#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/notify/SessionBus.h"
#include "platform/runloop/Mailbox.h"
#include "platform/runloop/SessionClock.h"

namespace platform::runloop {

// The loop of a long-running command, on the calling thread: it waits for a line of standard
// input (when read), the session bus and the next moment something is due, and ends cleanly on
// end of input, Ctrl-C, a polite kill, a hang-up or a quit signal (between steps, never in the
// middle of one).
struct ForegroundLoop {
    // Lines are read from standard input and handed to `onLine`; false from it ends the loop.
    bool readInput = false;
    std::function<bool(const std::string& line)> onLine;
    // The connection to serve, if any; when it is lost, `onBusLost` is called (and must drop it).
    std::function<notify::SessionBus*()> bus;
    std::function<void()> onBusLost;
    // If set, a lost bus is connected again (with what it listens to and serves): tried one
    // second after the loss, then twice as long after each failure, at most every 30 seconds;
    // true once connected.
    std::function<bool()> reconnectBus;
    // Work other threads hand the loop, if any; run between steps.
    Mailbox* mailbox = nullptr;
    // The clock the moments are on.
    std::function<foundation::Date()> now;
    // Does what is due by now and says when something is next due (absent: nothing until input);
    // `finished` is asked after each step.
    std::function<std::optional<foundation::Date>()> step;
    std::function<bool()> finished;

    // Which of the clock's readings a session's moments are on: the wall clock's (a session that
    // notices the wall clock stepping by itself), or the monotonic one's.
    enum class Moments { wall, monotonic };
    // Sets `now`, `step` and `finished` for a session on `clock` that ends at `end` (if given): in
    // real time each step does what is due by now (`runUntil`) and sleeps until the next moment
    // due (`nextDue`) or the end; virtual time stands still until a command moves it. The clock
    // must outlive the loop.
    void driveSession(SessionClock& clock, std::optional<foundation::Date> end,
                      std::function<void(foundation::Date)> runUntil,
                      std::function<std::optional<foundation::Date>()> nextDue, Moments moments = Moments::wall);

    // Runs until the end; the exit code (1 when waiting itself failed).
    [[nodiscard]] int run();

    // Holds Ctrl-C and a polite kill for the loop to take (they are not let go again). Call it
    // before starting any thread, so that every thread holds them: else one that does not dies
    // of them, and takes the process with it.
    static void holdStopSignals();
};

} // namespace platform::runloop
