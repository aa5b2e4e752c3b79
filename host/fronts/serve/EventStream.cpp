/*
 * Keeps a bounded, numbered log of event texts under one mutex, so a publishing thread and polling
 * readers share it without a reader waiting for news.
 */
#include "host/fronts/serve/EventStream.h"

namespace host {

void EventStream::publish(std::string data) {
    const std::lock_guard lock(mutex_);
    kept_.emplace_back(++last_, std::move(data));
    if (kept_.size() > keepCount) kept_.pop_front();
}

EventStream::Batch EventStream::after(std::uint64_t seen) {
    const std::lock_guard lock(mutex_);
    Batch batch;
    batch.closed = closed_;
    batch.last = last_;
    for (const auto& [number, data] : kept_) {
        if (number <= seen) continue;
        // Numbers in kept_ have no gaps, so this one number places every item of the batch.
        if (batch.items.empty()) batch.first = number;
        batch.items.push_back(data);
    }
    return batch;
}

std::uint64_t EventStream::last() {
    const std::lock_guard lock(mutex_);
    return last_;
}

void EventStream::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
}

} // namespace host
