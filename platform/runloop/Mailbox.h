#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "platform/foundation/Error.h"

namespace platform::runloop {

// Work handed to a foreground loop from other threads: each job runs on the loop's thread,
// between its steps, in the order posted. Its descriptor becomes readable when jobs wait.
class Mailbox {
public:
    // Throws foundation::Error (failed) when the system gives no event descriptor.
    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // False once closed: the job is not run.
    [[nodiscard]] bool post(std::function<void()> job);
    // The job of a call() did not run: the mailbox is closed, or the loop did not begin it in
    // time. The work failed, as far as the caller can tell.
    class Unanswered : public foundation::Error {
    public:
        Unanswered() : Error(Kind::failed, {}, "the session is not answering") {}
    };

    // Runs `job` on the loop's thread and gives what it gives (or throws what it throws), waiting
    // at most `wait` for the loop to begin it. Either the job runs and its caller gets its
    // answer, or it never runs: a caller that gives up waiting takes its job back unless it has
    // begun (a request answered "busy" is not performed later). Throws Unanswered when it did not
    // run. The job must own what it uses.
    template <class R>
    R call(std::function<R()> job, std::chrono::milliseconds wait);

    // Runs the jobs waiting now (on the loop's thread).
    void runPending();
    // No job is taken after this; those waiting are dropped.
    void close();

    int fileDescriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
};

template <class R>
R Mailbox::call(std::function<R()> job, std::chrono::milliseconds wait) {
    struct Claim {
        std::mutex mutex;
        // By the job (it runs) or by the caller that stopped waiting (it never will).
        bool taken = false;
    };
    auto claim = std::make_shared<Claim>();
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    auto result = task->get_future();
    const bool posted = post([task, claim] {
        {
            const std::lock_guard lock(claim->mutex);
            if (claim->taken) return;
            claim->taken = true;
        }
        (*task)();
    });
    if (!posted) throw Unanswered();
    if (result.wait_for(wait) != std::future_status::ready) {
        bool begun = false;
        {
            const std::lock_guard lock(claim->mutex);
            begun = claim->taken;
            claim->taken = true;
        }
        if (!begun) throw Unanswered();
        // It runs now: its answer is this caller's.
        result.wait();
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        // Dropped by close() before it ran.
        throw Unanswered();
    }
}

} // namespace platform::runloop
