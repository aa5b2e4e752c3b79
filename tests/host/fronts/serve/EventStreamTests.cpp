// The page's event stream: each reader gets the events after the last it saw, in order, and is
// told when the stream closes; a late reader gets the latest, numbered so that it can tell which
// came before it joined.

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

TEST(EventStream, ABatchSaysTheNumberOfItsFirstEvent) {
    EventStream stream;
    EXPECT_EQ(stream.last(), 0u);
    for (std::size_t i = 0; i < EventStream::keepCount + 50; ++i) stream.publish(std::to_string(i));
    EXPECT_EQ(stream.last(), EventStream::keepCount + 50);
    // The oldest kept is the 51st published.
    EXPECT_EQ(stream.after(0).first, 51u);
    const auto batch = stream.after(EventStream::keepCount + 48);
    EXPECT_EQ(batch.first, EventStream::keepCount + 49);
    EXPECT_EQ(batch.items, (std::vector<std::string>{std::to_string(EventStream::keepCount + 48),
                                                     std::to_string(EventStream::keepCount + 49)}));
}
