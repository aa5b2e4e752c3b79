// The page's event stream: each reader gets the events after the last it saw, in order, and is
// told when the stream closes; a late reader gets the latest.

#include <gtest/gtest.h>

#include "host/fronts/serve/EventStream.h"

using host::EventStream;

TEST(EventStream, AReaderGetsWhatCameAfterWhatItSawInOrder) {
    EventStream stream;
    stream.publish("a");
    stream.publish("b");
    auto batch = stream.after(0);
    EXPECT_EQ(batch.items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(batch.last, 2u);
    stream.publish("c");
    batch = stream.after(batch.last);
    EXPECT_EQ(batch.items, (std::vector<std::string>{"c"}));
    EXPECT_TRUE(stream.after(batch.last).items.empty());
}

TEST(EventStream, AClosedStreamSaysSo) {
    EventStream stream;
    stream.publish("tap");
    stream.close();
    const auto last = stream.after(1);
    EXPECT_TRUE(last.closed);
    EXPECT_TRUE(last.items.empty());
}

TEST(EventStream, ALateReaderGetsTheLatestKept) {
    EventStream stream;
    for (std::size_t i = 0; i < EventStream::keepCount + 50; ++i) stream.publish(std::to_string(i));
    const auto batch = stream.after(0);
    ASSERT_EQ(batch.items.size(), EventStream::keepCount);
    EXPECT_EQ(batch.items.front(), "50");
    EXPECT_EQ(batch.items.back(), std::to_string(EventStream::keepCount + 49));
}
