#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace host {

// The session's events for the page's event streams: published on the session's thread, read
// (never waiting) by the server's as each stream can take more. Events are numbered from 1; the
// latest `keepCount` are kept for a stream that joins late or falls behind.
class EventStream {
public:
    static constexpr std::size_t keepCount = 200;

    void publish(std::string data);

    struct Batch {
        std::vector<std::string> items;
        // The number of the first of `items`; the others follow it one by one.
        std::uint64_t first = 0;
        // The number of the last event published; a reader asks next for the events after it.
        std::uint64_t last = 0;
        bool closed = false;
    };
    // The kept events after `seen`.
    Batch after(std::uint64_t seen);
    // The number of the last event published (0: none yet).
    std::uint64_t last();

    // Every reader is told it is closed from now on.
    void close();

private:
    std::mutex mutex_;
    std::deque<std::pair<std::uint64_t, std::string>> kept_;
    std::uint64_t last_ = 0;
    bool closed_ = false;
};

} // namespace host
