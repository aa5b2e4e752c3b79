/*
 * Runs jobs one at a time on a thread started by the first run() from outside it. run() queues a
 * wrapper and blocks on a future until loop() has executed it; mutex_ guards the queue, the count
 * and the stop flag.
 */
#include "platform/intents/MainActor.h"

#include <exception>
#include <future>

namespace platform::intents {

namespace {
// The actor whose thread this is, if any.
thread_local const MainActor* currentActor = nullptr;
} // namespace

MainActor::MainActor() = default;

MainActor::~MainActor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool MainActor::isCurrent() const {
    return currentActor == this;
}

void MainActor::run(const std::function<void()>& job) {
    if (isCurrent()) {
        // Queuing here would deadlock, the thread waiting for a job only it can run.
        job();
        return;
    }
    std::call_once(started_, [this] { thread_ = std::thread([this] { loop(); }); });
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back([&] {
            try {
                job();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
    }
    wake_.notify_one();
    finished.get();
}

std::size_t MainActor::jobsRun() const {
    std::lock_guard lock(mutex_);
    return jobsRun_;
}

void MainActor::loop() {
    currentActor = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Checking the queue rather than stopping_ lets jobs already queued finish before the
        // destructor's join returns.
        if (queue_.empty()) return; // stopping, with nothing left to run
        auto job = std::move(queue_.front());
        queue_.pop_front();
        ++jobsRun_;
        lock.unlock();
        // Run unlocked, so the job itself may call jobsRun().
        job();
        lock.lock();
    }
}

} // namespace platform::intents
