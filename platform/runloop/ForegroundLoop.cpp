#include "platform/runloop/ForegroundLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform::runloop {

namespace {

// A command line longer than this is refused, not kept growing.
constexpr std::size_t maximumLineLength = 1 << 20;

// Milliseconds to wait for a moment: at most a minute at a time, and a minute for a moment that
// is not finite.
int timeoutUntil(std::optional<foundation::Date> wake, foundation::Date now) {
    if (!wake) return -1;
    const double seconds = wake->timeIntervalSince(now);
    if (std::isnan(seconds) || seconds >= 60) return 60'000;
    return seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000));
}

// Answered as the programs answer every bad command line.
void refuseLongLine() {
    std::cout << R"({"error":"a command line is longer than 1 MiB"})" << std::endl;
}

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    // Ctrl-C, a polite kill, a closed terminal and the quit key: each ends the loop cleanly.
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGQUIT);
    return signals;
}

} // namespace

void ForegroundLoop::holdStopSignals() {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void ForegroundLoop::driveSession(SessionClock& clock, std::optional<foundation::Date> end,
                                  std::function<void(foundation::Date)> runUntil,
                                  std::function<std::optional<foundation::Date>()> nextDue, Moments moments) {
    if (moments == Moments::monotonic) {
        now = [&clock] { return clock.monotonic(); };
    } else {
        now = [&clock] { return clock.now(); };
    }
    step = [&clock, end, runUntil = std::move(runUntil), nextDue = std::move(nextDue),
            now = now]() -> std::optional<foundation::Date> {
        // Virtual time moves only when told to.
        if (clock.isVirtual()) return std::nullopt;
        runUntil(now());
        auto wake = nextDue();
        if (end && (!wake || *end < *wake)) wake = end;
        return wake;
    };
    finished = [end, now = now] { return end && now() >= *end; };
}

int ForegroundLoop::run() {
    holdStopSignals();
    const sigset_t signals = stopSignals();
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    std::string input;
    // A line over the limit is being dropped, up to its end.
    bool discarding = false;
    // A lost bus is tried again at `retryAt`, waiting longer after each failure.
    using Steady = std::chrono::steady_clock;
    bool retrying = false;
    Steady::time_point retryAt{};
    auto backOff = std::chrono::seconds(1);
    int code = 0;
    for (;;) {
        notify::SessionBus* connection = bus ? bus() : nullptr;
        if (connection != nullptr && !connection->dispatch()) {
            onBusLost();
            connection = nullptr;
            if (reconnectBus) {
                backOff = std::chrono::seconds(1);
                retrying = true;
                retryAt = Steady::now() + backOff;
            }
        }
        if (retrying && Steady::now() >= retryAt) {
            if (reconnectBus()) {
                retrying = false;
                connection = bus ? bus() : nullptr;
            } else {
                backOff = std::min(backOff * 2, std::chrono::seconds(30));
                retryAt = Steady::now() + backOff;
            }
        }
        const auto wake = step();
        if (finished()) break;

        std::vector<pollfd> fds{{signalFd, POLLIN, 0}};
        if (readInput) fds.push_back({STDIN_FILENO, POLLIN, 0});
        if (mailbox != nullptr) fds.push_back({mailbox->fileDescriptor(), POLLIN, 0});
        if (connection != nullptr) fds.push_back({connection->fileDescriptor(), connection->pollEvents(), 0});
        int timeout = timeoutUntil(wake, now());
        // The bus's own deadlines too (a call whose time runs out).
        if (connection != nullptr) {
            const int busTimeout = connection->pollTimeout();
            if (busTimeout >= 0) timeout = timeout < 0 ? busTimeout : std::min(timeout, busTimeout);
        }
        if (retrying) {
            const auto untilRetry = std::chrono::ceil<std::chrono::milliseconds>(retryAt - Steady::now()).count();
            const int retry = static_cast<int>(std::clamp<std::int64_t>(untilRetry, 0, 30'000));
            timeout = timeout < 0 ? retry : std::min(timeout, retry);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            code = 1;
            break;
        }
        if (fds[0].revents & POLLIN) {
            // Taken, so that it is not delivered again once unblocked; the loop ends whether or
            // not the read did.
            signalfd_siginfo info;
            [[maybe_unused]] const auto taken = read(signalFd, &info, sizeof info);
            break;
        }
        if (mailbox != nullptr && fds[readInput ? 2 : 1].revents != 0) {
            // What came due while the work waited is done first.
            step();
            mailbox->runPending();
            if (finished()) break;
        }
        if (!readInput || fds[1].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break; // end of input
        input.append(buffer, static_cast<std::size_t>(n));
        bool more = true;
        for (std::size_t newline; more && (newline = input.find('\n')) != std::string::npos;) {
            const std::string line = input.substr(0, newline);
            input.erase(0, newline + 1);
            // The rest of a line refused as too long is no command of its own.
            if (discarding) {
                discarding = false;
                continue;
            }
            if (line.size() > maximumLineLength) {
                refuseLongLine();
                continue;
            }
            // What came due while the input waited is done first.
            step();
            more = onLine(line);
        }
        if (!more) break;
        if (input.size() > maximumLineLength) {
            // Refused whole: what follows, up to its end, is dropped too.
            if (!discarding) refuseLongLine();
            discarding = true;
            input.clear();
        }
    }
    if (signalFd >= 0) close(signalFd);
    return code;
}

} // namespace platform::runloop
