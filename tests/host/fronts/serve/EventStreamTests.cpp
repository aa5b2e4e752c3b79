// The page's event stream: each reader gets the events after the last it saw, in order, wakes as
// soon as one is published, and is let go when the stream closes; a late reader gets the latest.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "host/fronts/serve/EventStream.h"

using namespace std::chrono_literals;
using host::EventStream;

TEST(EventStream, AReaderGetsWhatCameAfterWhatItSawInOrder) {
    EventStream stream;
    stream.publish("a");
    stream.publish("b");
    auto batch = stream.after(0, 0ms);
    EXPECT_EQ(batch.items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(batch.last, 2u);
    stream.publish("c");
    batch = stream.after(batch.last, 0ms);
    EXPECT_EQ(batch.items, (std::vector<std::string>{"c"}));
    EXPECT_TRUE(stream.after(batch.last, 0ms).items.empty());
}

TEST(EventStream, AWaitingReaderWakesForAnEventAndWhenTheStreamCloses) {
    EventStream stream;
    const auto begun = std::chrono::steady_clock::now();
    std::thread publisher([&] {
        std::this_thread::sleep_for(50ms);
        stream.publish("tap");
    });
    const auto batch = stream.after(0, 10s);
    publisher.join();
    EXPECT_EQ(batch.items, (std::vector<std::string>{"tap"}));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s) << "woken by the event, not the wait's end";

    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        stream.close();
    });
    const auto last = stream.after(batch.last, 10s);
    closer.join();
    EXPECT_TRUE(last.closed);
    EXPECT_TRUE(last.items.empty());
}

TEST(EventStream, ALateReaderGetsTheLatestKept) {
    EventStream stream;
    for (std::size_t i = 0; i < EventStream::keepCount + 50; ++i) stream.publish(std::to_string(i));
    const auto batch = stream.after(0, 0ms);
    ASSERT_EQ(batch.items.size(), EventStream::keepCount);
    EXPECT_EQ(batch.items.front(), "50");
    EXPECT_EQ(batch.items.back(), std::to_string(EventStream::keepCount + 49));
}
