#include "platform/runloop/Mailbox.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::runloop {

Mailbox::Mailbox() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw foundation::Error::failed("cannot make an event descriptor");
}

Mailbox::~Mailbox() {
    close();
    ::close(fd_);
}

bool Mailbox::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_) return false;
        jobs_.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    // The descriptor only says that jobs wait: the one write it can refuse (its count at the top)
    // leaves it readable all the same, and the job is queued either way.
    [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
    return true;
}

void Mailbox::runPending() {
    std::uint64_t count = 0;
    // Only clears the descriptor: with nothing to read (another call took it) the jobs are still
    // taken below.
    [[maybe_unused]] const auto taken = read(fd_, &count, sizeof count);
    std::deque<std::function<void()>> jobs;
    {
        const std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
}

void Mailbox::close() {
    // Outlives the lock, so the dropped jobs are destroyed after it is released.
    std::deque<std::function<void()>> dropped;
    const std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
}

} // namespace platform::runloop
