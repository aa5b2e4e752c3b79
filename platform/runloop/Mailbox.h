#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace platform::runloop {

// Work handed to a foreground loop from other threads: each job runs on the loop's thread,
// between its steps, in the order posted. Its descriptor becomes readable when jobs wait.
class Mailbox {
public:
    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // False once closed: the job is not run.
    bool post(std::function<void()> job);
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

} // namespace platform::runloop
