#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::intents {

// The executor that owns user-interface work: one thread, jobs in order. Intents hop onto it
// for their bridge steps and wait for the step to finish. The thread starts with the first job,
// so a process that never needs the actor never pays for it.
class MainActor {
public:
    MainActor();
    ~MainActor();
    MainActor(const MainActor&) = delete;
    MainActor& operator=(const MainActor&) = delete;

    // Runs `job` on the actor's thread and waits for it; an exception from `job` is rethrown
    // here. Called on the actor's thread itself, runs `job` at once.
    void run(const std::function<void()>& job);

    // Whether the calling thread is this actor's.
    bool isCurrent() const;
    // How many jobs have run on the actor (a test can tell whether a step hopped onto it).
    std::size_t jobsRun() const;

private:
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::size_t jobsRun_ = 0;
    bool stopping_ = false;
    std::once_flag started_;
    std::thread thread_;
};

} // namespace platform::intents
