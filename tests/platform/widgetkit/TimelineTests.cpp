/*
 * Checks how request() turns a provider's answers into timelines, using a fake provider whose
 * completions run a set number of times. One call must yield the entries and policy, while zero or
 * two must throw CompletionContractError. A last test pins the family and policy names and the
 * policy dates.
 */
#include <gtest/gtest.h>

#include "platform/widgetkit/Timeline.h"

using namespace platform::widgetkit;
using platform::foundation::Date;

namespace {

struct Entry {
    Date date;
    int value = 0;
};

// Calls its completions as often as told.
struct CountingProvider {
    using Entry = ::Entry;
    int calls = 1;

    // The value -1 marks a placeholder, since the loops below number their entries from 0.
    Entry placeholder(const TimelineProviderContext&) const { return {Date(0), -1}; }
    void getSnapshot(const TimelineProviderContext&, const std::function<void(Entry)>& completion) const {
        // With calls at 0 the completion never runs; at 2 it runs twice, passing values 0 and 1.
        for (int i = 0; i < calls; ++i) completion({Date(1), i});
    }
    void getTimeline(const TimelineProviderContext&, const std::function<void(Timeline<Entry>)>& completion) const {
        for (int i = 0; i < calls; ++i) completion({{{Date(2), i}, {Date(3), i}}, TimelineReloadPolicy::atEnd()});
    }
};

} // namespace

TEST(Timeline, RequestsComeBackAsTimelines) {
    const CountingProvider provider;
    const auto placeholder = request(provider, TimelineRequest::placeholder, {});
    // Asserts rather than expects, because the next line indexes entries[0].
    ASSERT_EQ(placeholder.entries.size(), 1u);
    EXPECT_EQ(placeholder.entries[0].value, -1);
    EXPECT_EQ(request(provider, TimelineRequest::snapshot, {}).entries.size(), 1u);
    const auto timeline = request(provider, TimelineRequest::timeline, {});
    EXPECT_EQ(timeline.entries.size(), 2u);
    EXPECT_EQ(timeline.policy, TimelineReloadPolicy::atEnd());
}

TEST(Timeline, ACompletionCalledOtherThanOnceBreaksTheContract) {
    // These are the counts on either side of the one allowed call.
    for (const int calls : {0, 2}) {
        const CountingProvider provider{calls};
        EXPECT_THROW(request(provider, TimelineRequest::snapshot, {}), CompletionContractError);
        EXPECT_THROW(request(provider, TimelineRequest::timeline, {}), CompletionContractError);
    }
}

TEST(Timeline, FamiliesAndPoliciesHaveTheirPlatformNames) {
    EXPECT_EQ(name(WidgetFamily::accessoryRectangular), "accessoryRectangular");
    EXPECT_EQ(parseWidgetFamily("systemMedium"), WidgetFamily::systemMedium);
    // An unaccepted name gives an empty result, not an exception.
    EXPECT_FALSE(parseWidgetFamily("systemExtraLarge"));
    EXPECT_EQ(name(TimelineReloadPolicy::Kind::atEnd), "atEnd");
    EXPECT_EQ(TimelineReloadPolicy::after(Date(5)).date(), Date(5));
    EXPECT_FALSE(TimelineReloadPolicy::never().date());
}
