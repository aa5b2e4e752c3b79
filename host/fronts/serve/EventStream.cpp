#include "host/fronts/serve/EventStream.h"

namespace host {

void EventStream::publish(std::string data) {
    {
        const std::lock_guard lock(mutex_);
        kept_.emplace_back(++last_, std::move(data));
        if (kept_.size() > keepCount) kept_.pop_front();
    }
    changed_.notify_all();
}

EventStream::Batch EventStream::after(std::uint64_t seen, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return closed_ || last_ > seen; });
    Batch batch;
    batch.closed = closed_;
    batch.last = last_;
    for (const auto& [number, data] : kept_) {
        if (number > seen) batch.items.push_back(data);
    }
    return batch;
}

void EventStream::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

} // namespace host
