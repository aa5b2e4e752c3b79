/*
 * Runs the presets, lock-screen and practice timeline providers on the fixture's clock and shared
 * storage, and checks the entries and reload policy they answer with. A test plants its state,
 * either a snapshot through the store or a heartbeat, run start or statistics under their own
 * keys, then sends a request of one kind: timeline, snapshot or placeholder. State is read when
 * the request comes, so one provider can be asked again after the state changes. Planted times are
 * worked out from now(), so the clock has to be set before them.
 */
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenTimelineProvider.h"
#include "MetronomeWidgets/Practice/MetronomePracticeTimelineProvider.h"
#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"
#include "tests/MetronomeWidgets/StoreFixture.h"

using namespace metronome;
using platform::store::Value;
using platform::widgetkit::TimelineReloadPolicy;
using platform::widgetkit::TimelineRequest;

namespace {

class TimelinesTest : public StoreFixture {
protected:
    // A positive age lies in the past. The stored number counts seconds from 1970, unlike the
    // dates in a snapshot's JSON, which count from 2001.
    void heartbeat(double ago) {
        plant(StoreKeys::practiceLiveHeartbeatAt, Value(now().timeIntervalSince1970() - ago));
    }
    void runStartedAgo(double ago) {
        plant(StoreKeys::practiceLiveStartedAt, Value(now().timeIntervalSince1970() - ago));
    }
};

} // namespace

TEST_F(TimelinesTest, PresetsFallBackToTheEmptySnapshotButPreferSamplesInTheGallery) {
    const MetronomePresetsTimelineProvider provider(services);
    // Nothing is stored yet, so the timeline is one empty entry that asks for no reload, while the
    // gallery kinds below answer with the sample.
    const auto timeline = request(provider, TimelineRequest::timeline, {});
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_EQ(timeline.entries[0].snapshot, MetronomeWidgetSnapshot::empty(clock));
    EXPECT_FALSE(timeline.entries[0].prefersSampleForEmpty);
    EXPECT_EQ(timeline.policy, TimelineReloadPolicy::never());
    for (const auto kind : {TimelineRequest::snapshot, TimelineRequest::placeholder}) {
        const auto entry = request(provider, kind, {}).entries.at(0);
        EXPECT_EQ(entry.snapshot, MetronomeWidgetSnapshot::sample(clock));
        EXPECT_TRUE(entry.prefersSampleForEmpty);
    }

    // A stored snapshot with no presets, playing with a fresh heartbeat.
    auto stored = MetronomeWidgetSnapshot::empty(clock);
    stored.isPlaying = true;
    stored.updatedAt = now();
    EXPECT_TRUE(store.writeSnapshot(stored));
    heartbeat(30);
    const auto live = request(provider, TimelineRequest::timeline, {});
    ASSERT_EQ(live.entries.size(), 1u);
    EXPECT_TRUE(live.entries[0].snapshot.presets.empty());
    EXPECT_TRUE(live.entries[0].snapshot.isPlaying);
    // With the heartbeat 30 s old the stored isPlaying is believed, and a playing timeline asks to
    // be reloaded a minute later.
    EXPECT_EQ(live.policy, TimelineReloadPolicy::after(now() + 60));
    EXPECT_TRUE(request(provider, TimelineRequest::snapshot, {}).entries.at(0).prefersSampleForEmpty);
}

// Thousands of presets stored: an entry keeps those the widget can show, and the count.
TEST_F(TimelinesTest, PresetsEntriesKeepWhatTheWidgetShows) {
    auto stored = MetronomeWidgetSnapshot::sample(clock);
    const auto first = stored.presets;
    // `first` was copied before the list grows, so it holds the sample's three presets; cycling
    // through them by i % 3 gives 3 + 500 = 503 stored.
    for (int i = 0; i < 500; ++i) stored.presets.push_back(first[static_cast<std::size_t>(i % 3)]);
    stored.totalPresetCount = 503;
    EXPECT_TRUE(store.writeSnapshot(stored));
    const MetronomePresetsTimelineProvider provider(services);
    for (const auto kind : {TimelineRequest::timeline, TimelineRequest::snapshot}) {
        const auto entry = request(provider, kind, {}).entries.at(0);
        EXPECT_EQ(entry.snapshot.presets, first);
        EXPECT_EQ(entry.snapshot.totalPresetCount, 503);
    }
}

TEST_F(TimelinesTest, LockScreenAnswersAsTheControlWidget) {
    // With nothing stored this timeline shows the sample, where that of the presets provider shows
    // the empty snapshot.
    const MetronomeLockScreenTimelineProvider provider(services);
    EXPECT_EQ(request(provider, TimelineRequest::timeline, {}).entries.at(0).snapshot,
              MetronomeWidgetSnapshot::sample(clock));
    auto stored = MetronomeWidgetSnapshot::sample(clock);
    stored.isPlaying = true;
    EXPECT_TRUE(store.writeSnapshot(stored));
    // The snapshot still says playing, but a heartbeat 100 s old no longer bears that out, so the
    // entry shows it stopped.
    heartbeat(100);
    const auto timeline = request(provider, TimelineRequest::timeline, {});
    EXPECT_FALSE(timeline.entries.at(0).snapshot.isPlaying);
    EXPECT_EQ(timeline.policy, TimelineReloadPolicy::never());
}

TEST_F(TimelinesTest, PracticeIdleFollowsTheComingMidnights) {
    clock.set(*Date::parseISO8601("2025-06-08T20:00:00Z")); // a Sunday evening
    const MetronomePracticeTimelineProvider provider(services);
    const auto timeline = request(provider, TimelineRequest::timeline, {});
    EXPECT_EQ(timeline.policy, TimelineReloadPolicy::atEnd());
    // One entry for now and one for each of the next seven midnights, 9 to 15 June, so the week
    // shown turns over without a reload.
    ASSERT_EQ(timeline.entries.size(), 8u);
    EXPECT_EQ(timeline.entries[0].date, now());
    EXPECT_EQ(timeline.entries[1].date.isoString(), "2025-06-09T00:00:00.000Z");
    EXPECT_EQ(timeline.entries[7].date.isoString(), "2025-06-15T00:00:00.000Z");
    // The second entry is a new week with its Monday today.
    EXPECT_EQ(timeline.entries[1].summary.days[0].date.isoString(), "2025-06-09T00:00:00.000Z");
    EXPECT_TRUE(timeline.entries[1].summary.days[0].isToday);
    for (const auto& entry : timeline.entries) {
        EXPECT_EQ(entry.summary.totalSeconds, 0);
        for (const auto& day : entry.summary.days) EXPECT_FALSE(day.didPractice);
    }
}

// Zones whose day starts at 01:00 once a year (midnight skipped): the coming midnights are still
// each the start of its own day, not 01:00 for the rest of the week.
TEST_F(TimelinesTest, PracticeMidnightsAfterASkippedOneAreMidnights) {
    const struct {
        const char* zone;
        const char* now;  // the afternoon of the day that began at 01:00
        const char* next; // the next midnight
    } cases[] = {
        {"America/Santiago", "2026-09-06T20:00:00Z", "2026-09-07T03:00:00.000Z"},
        {"America/Havana", "2026-03-08T20:00:00Z", "2026-03-09T04:00:00.000Z"},
        {"America/Sao_Paulo", "2018-11-04T20:00:00Z", "2018-11-05T02:00:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const platform::foundation::FixedCalendarSource zone(*platform::foundation::Calendar::make(c.zone, "en_US"));
        // Only the calendar source differs from the fixture's services. The clock is set after
        // this is built, and the provider must still see the new time.
        const Services inZone{clock, suite, notifyCenter, widgetCenter, mainActor, zone};
        clock.set(*Date::parseISO8601(c.now));
        const MetronomePracticeTimelineProvider provider(inZone);
        const auto timeline = request(provider, TimelineRequest::timeline, {});
        ASSERT_EQ(timeline.entries.size(), 8u);
        EXPECT_EQ(timeline.entries[1].date.isoString(), c.next);
        for (std::size_t i = 2; i < timeline.entries.size(); ++i) {
            // No clock change falls in these days, so the later midnights lie 86400 s apart. For
            // Santiago they run from 03:00Z on 7 September to 03:00Z on the 13th; stepping on from
            // the 01:00 start would give 04:00Z instead.
            EXPECT_EQ(timeline.entries[i].date, timeline.entries[1].date + 86400.0 * static_cast<double>(i - 1));
        }
    }
}

TEST_F(TimelinesTest, PracticeLiveFollowsTheRunMinuteByMinute) {
    clock.set(*Date::parseISO8601("2026-01-01T12:00:00Z"));
    heartbeat(20);
    runStartedAgo(600);
    const MetronomePracticeTimelineProvider provider(services);
    const auto timeline = request(provider, TimelineRequest::timeline, {});
    ASSERT_EQ(timeline.entries.size(), 31u);
    const auto today = [](const MetronomePracticeEntry& e) {
        for (const auto& day : e.summary.days) {
            if (day.isToday) return day.seconds;
        }
        return std::int64_t{-1};
    };
    for (std::size_t i = 0; i < timeline.entries.size(); ++i) {
        EXPECT_EQ(timeline.entries[i].date, now() + 60.0 * static_cast<double>(i));
        // Noon keeps the run and the half hour ahead within one day: 600 s at entry 0, 660 at
        // entry 1 and 600 + 1800 = 2400 at entry 30.
        EXPECT_EQ(today(timeline.entries[i]), 600 + 60 * static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(timeline.policy, TimelineReloadPolicy::atEnd());

    // Live schedule without a run start: nothing is counted.
    EXPECT_TRUE(suite.remove(StoreKeys::practiceLiveStartedAt));
    const auto noRun = request(provider, TimelineRequest::timeline, {});
    ASSERT_EQ(noRun.entries.size(), 31u);
    EXPECT_EQ(noRun.entries.back().summary.totalSeconds, 0);

    // A heartbeat exactly 90 s old: the midnight schedule, the run not counted.
    runStartedAgo(600);
    // The run start is planted again just before this, since with it still removed the zero total
    // would not show that the old heartbeat is what drops the run.
    heartbeat(90);
    const auto stale = request(provider, TimelineRequest::timeline, {});
    EXPECT_EQ(stale.entries.size(), 8u);
    EXPECT_EQ(stale.entries[0].summary.totalSeconds, 0);
}

TEST_F(TimelinesTest, PracticeSnapshotShowsTheSampleInTheGallery) {
    // 42 stored seconds cannot be mistaken for the sample's 7200, so each answer shows which of
    // the two it was made from.
    plantText(StoreKeys::practiceStats, R"({"2026-01-01":42})");
    const MetronomePracticeTimelineProvider provider(services);
    const auto gallery =
        request(provider, TimelineRequest::snapshot, {platform::widgetkit::WidgetFamily::systemMedium, true});
    EXPECT_EQ(gallery.entries.at(0).summary, PracticeWeekSummary::sample(services));
    const auto placed = request(provider, TimelineRequest::snapshot, {});
    EXPECT_EQ(placed.entries.at(0).summary.totalSeconds, 42);
    EXPECT_EQ(request(provider, TimelineRequest::placeholder, {}).entries.at(0).summary,
              PracticeWeekSummary::sample(services));

    const auto& sample = PracticeWeekSummary::sample(services);
    EXPECT_EQ(sample.totalSeconds, 7200);
    ASSERT_EQ(sample.days.size(), 7u);
    EXPECT_TRUE(sample.days[1].didPractice);
    EXPECT_EQ(sample.days[1].seconds, 3600);
    // The second day is recognised by its address, so `day` must stay a reference; a copy would
    // never equal &sample.days[1].
    for (const auto& day : sample.days) EXPECT_EQ(day.didPractice, day.isToday || &day == &sample.days[1]);
}
