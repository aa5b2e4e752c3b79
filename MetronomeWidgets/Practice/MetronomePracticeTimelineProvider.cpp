#include "MetronomeWidgets/Practice/MetronomePracticeTimelineProvider.h"

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

namespace metronome {

using platform::widgetkit::Timeline;
using platform::widgetkit::TimelineReloadPolicy;

namespace {

// What the week summaries are built from, read from the store once per request so that every
// entry of a timeline sees the same state.
struct PracticeInputs {
    PracticeStats stats;
    std::optional<Date> runStart;
    std::optional<Date> heartbeat;

    static PracticeInputs read(const Services& services) {
        const MetronomeWidgetStore store(services.appGroup);
        return {store.readPracticeStats(), store.readTimeStamp(StoreKeys::practiceLiveStartedAt),
                store.readTimeStamp(StoreKeys::practiceLiveHeartbeatAt)};
    }

    PracticeWeekSummary summary(Date t, PracticeWeekSummary::Builder& builder, Date now) const {
        return builder.make(stats, t, runStart, heartbeat, now);
    }
};

// The current calendar with Monday as its first weekday.
Calendar practiceCalendar(const Services& services) {
    return PracticeWeekSummary::weekCalendar(services.calendars.current());
}

} // namespace

MetronomePracticeEntry MetronomePracticeTimelineProvider::placeholder(const Context&) const {
    return {services_.clock.now(), PracticeWeekSummary::sample(services_)};
}

void MetronomePracticeTimelineProvider::getSnapshot(const Context& context,
                                                    const std::function<void(Entry)>& completion) const {
    const Date now = services_.clock.now();
    if (context.isPreview) {
        completion({now, PracticeWeekSummary::sample(services_)});
        return;
    }
    const Calendar calendar = practiceCalendar(services_);
    PracticeWeekSummary::Builder builder(calendar);
    completion({now, PracticeInputs::read(services_).summary(now, builder, now)});
}

void MetronomePracticeTimelineProvider::getTimeline(const Context&,
                                                    const std::function<void(Timeline<Entry>)>& completion) const {
    const Date now = services_.clock.now();
    const auto inputs = PracticeInputs::read(services_);
    const Calendar calendar = practiceCalendar(services_);
    // Strict, and a heartbeat ahead of now counts as live.
    const bool live =
        inputs.heartbeat && now.timeIntervalSince(*inputs.heartbeat) < PracticeWeekSummary::heartbeatFreshnessLimit;

    std::vector<Date> dates{now};
    if (live) {
        for (int i = 1; i < liveEntryCount; ++i) dates.push_back(now + i * liveEntryStep);
    } else {
        for (int i = 1; i <= idleMidnightCount; ++i) {
            // Each the start of its own day. A day the zone skipped has no start of its own: it
            // gives the next day's, taken once.
            const auto midnight = calendar.startOfDay(i, now);
            if (midnight && *midnight > dates.back()) dates.push_back(*midnight);
        }
    }

    // The entries share their week: each calendar question is asked once for all of them.
    PracticeWeekSummary::Builder builder(calendar);
    Timeline<Entry> timeline;
    timeline.entries.reserve(dates.size());
    for (const Date t : dates) timeline.entries.push_back({t, inputs.summary(t, builder, now)});
    timeline.policy = TimelineReloadPolicy::atEnd();
    completion(std::move(timeline));
}

} // namespace metronome
