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

    PracticeWeekSummary summary(Date t, const Calendar& calendar, Date now) const {
        return PracticeWeekSummary::make(stats, t, calendar, runStart, heartbeat, now);
    }
};

// The current calendar with Monday as its first weekday.
Calendar practiceCalendar(const Services& services) {
    Calendar calendar = services.calendars.current();
    calendar.setFirstWeekday(2);
    return calendar;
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
    completion({now, PracticeInputs::read(services_).summary(now, practiceCalendar(services_), now)});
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
    } else if (const auto today = calendar.startOfDay(now)) {
        for (int i = 1; i <= idleMidnightCount; ++i) {
            if (const auto midnight = calendar.addingDays(i, *today)) dates.push_back(*midnight);
        }
    }

    Timeline<Entry> timeline;
    timeline.entries.reserve(dates.size());
    for (const Date t : dates) timeline.entries.push_back({t, inputs.summary(t, calendar, now)});
    timeline.policy = TimelineReloadPolicy::atEnd();
    completion(std::move(timeline));
}

} // namespace metronome
