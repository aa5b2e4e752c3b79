/*
 * Checks how the control widget's provider turns the stored snapshot and the practice heartbeat
 * into timeline entries and a reload policy. Each test plants its state in the fixture's store,
 * sends a request through the host's own request function and compares the result with the planted
 * snapshot. Times are relative to the fixture's clock, so limits such as 90 s can be hit exactly.
 */
#include "MetronomeWidgets/Control/MetronomeControlTimelineProvider.h"
#include "tests/MetronomeWidgets/StoreFixture.h"

using namespace metronome;
using platform::store::Value;
using platform::widgetkit::Timeline;
using platform::widgetkit::TimelineProviderContext;
using platform::widgetkit::TimelineReloadPolicy;
using platform::widgetkit::TimelineRequest;

namespace {

class ControlTimelineTest : public StoreFixture {
protected:
    MetronomeControlTimelineProvider provider{services};

    // Publishes a snapshot as the app does.
    MetronomeWidgetSnapshot publish(bool playing, double updatedAgo, std::optional<double> endsIn = std::nullopt) {
        // Starts from the sample but changes the tempo and the active preset, so a provider that
        // fell back to the sample could not pass for one that read the store.
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.bpm = 97;
        snapshot.isPlaying = playing;
        snapshot.activePresetID = snapshot.presets[1].id;
        // A negative updatedAgo dates the snapshot ahead of now.
        snapshot.updatedAt = now() + -updatedAgo;
        if (endsIn) snapshot.playbackEndsAt = now() + *endsIn;
        EXPECT_TRUE(store.writeSnapshot(snapshot));
        return snapshot;
    }
    void heartbeat(double ago) {
        // Stored as seconds since 1970; a negative ago gives a heartbeat that lies in the future.
        plant(StoreKeys::practiceLiveHeartbeatAt, Value(now().timeIntervalSince1970() - ago));
    }
    Timeline<MetronomeControlEntry> timeline() { return request(provider, TimelineRequest::timeline, {}); }
};

// Works on its own copy and changes one field, so comparing with the result also proves that the
// provider left the rest of the stored snapshot alone.
MetronomeWidgetSnapshot playing(MetronomeWidgetSnapshot snapshot, bool isPlaying) {
    snapshot.isPlaying = isPlaying;
    return snapshot;
}

} // namespace

TEST_F(ControlTimelineTest, NothingStoredShowsTheSampleEverywhere) {
    const auto& sample = MetronomeWidgetSnapshot::sample(clock);
    for (const auto kind : {TimelineRequest::placeholder, TimelineRequest::snapshot, TimelineRequest::timeline}) {
        const auto result = request(provider, kind, {});
        ASSERT_EQ(result.entries.size(), 1u);
        EXPECT_EQ(result.entries[0].date, now());
        EXPECT_EQ(result.entries[0].snapshot, sample);
        EXPECT_EQ(result.policy, TimelineReloadPolicy::never());
    }
    EXPECT_EQ(sample.bpm, 120);
}

TEST_F(ControlTimelineTest, UndecodableSnapshotFallsBackToTheSample) {
    // The JSON breaks off after the key. The fresh heartbeat planted next must not matter when
    // there is no snapshot to judge.
    plantText(StoreKeys::snapshot, "{\"bpm\":");
    heartbeat(1);
    const auto result = timeline();
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].snapshot, MetronomeWidgetSnapshot::sample(clock));
}

// The liveness cases: a single entry at now, playing or not, and the reload it asks for.
TEST_F(ControlTimelineTest, LivenessDecidesPlayingAndTheReload) {
    // With a heartbeat the reload falls when it turns 90 s old: 30 s old gives 90 - 30 = 60, and
    // 10 s ahead gives 90 + 10 = 100. Without one, an update less than 5 s old counts as playing
    // and the reload is 90 s from now. The case of exactly 90 s has a snapshot updated just now,
    // so an expired heartbeat outweighs a fresh update.
    const struct {
        const char* name;
        bool playing;
        double updatedAgo;
        std::optional<double> heartbeatAgo;
        bool expectPlaying;
        std::optional<double> reloadIn; // seconds from now; absent: never
    } cases[] = {
        {"not playing, fresh heartbeat", false, 0, 1, false, std::nullopt},
        {"heartbeat 30 s old", true, 600, 30, true, 60},
        {"heartbeat 89.999 s old", true, 600, 89.999, true, 0.001},
        {"heartbeat exactly 90 s old", true, 0, 90, false, std::nullopt},
        {"heartbeat 10 s ahead", true, 600, -10, true, 100},
        {"no heartbeat, updated 3 s ago", true, 3, std::nullopt, true, 90},
        {"no heartbeat, updated exactly 5 s ago", true, 5, std::nullopt, false, std::nullopt},
        {"no heartbeat, updated in the future", true, -30, std::nullopt, true, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so a heartbeat left by the previous case would decide those
        // that have none.
        EXPECT_TRUE(suite.remove(StoreKeys::practiceLiveHeartbeatAt));
        const auto stored = publish(c.playing, c.updatedAgo);
        if (c.heartbeatAgo) heartbeat(*c.heartbeatAgo);
        const auto result = timeline();
        ASSERT_EQ(result.entries.size(), 1u);
        EXPECT_EQ(result.entries[0].date, now());
        EXPECT_EQ(result.entries[0].snapshot, playing(stored, c.expectPlaying));
        if (c.reloadIn) {
            ASSERT_EQ(result.policy.kind(), TimelineReloadPolicy::Kind::after);
            // Compared with a tolerance because the date went through floating-point sums.
            EXPECT_NEAR(result.policy.date()->timeIntervalSince(now()), *c.reloadIn, 1e-6);
        } else {
            EXPECT_EQ(result.policy, TimelineReloadPolicy::never());
        }
    }
}

TEST_F(ControlTimelineTest, TimedPlaybackStopsAtItsEnd) {
    // By its heartbeat alone, 1 s old, this would reload in 89 s; a known end at 600 s takes its
    // place, and a second entry shows the stop without another request.
    const auto stored = publish(true, 1, 600);
    heartbeat(1);
    const auto result = timeline();
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0], (MetronomeControlEntry{now(), playing(stored, true)}));
    EXPECT_EQ(result.entries[1], (MetronomeControlEntry{now() + 600, playing(stored, false)}));
    EXPECT_EQ(result.entries[1].snapshot.playbackEndsAt, now() + 600);
    EXPECT_EQ(result.policy, TimelineReloadPolicy::after(now() + 600));
}

TEST_F(ControlTimelineTest, TimedPlaybackEndingNowIsStopped) {
    // An end equal to now already counts as past, so there is no playing entry and nothing to
    // reload for.
    const auto stored = publish(true, 1, 0);
    heartbeat(1);
    const auto result = timeline();
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].snapshot, playing(stored, false));
    EXPECT_EQ(result.policy, TimelineReloadPolicy::never());
}

TEST_F(ControlTimelineTest, SnapshotRequestJudgesAStaleClaim) {
    const auto stored = publish(true, 600);
    // 120 s is past the 90 s limit, so a snapshot request must apply the same judgement as a
    // timeline request.
    heartbeat(120);
    const auto result = request(provider, TimelineRequest::snapshot, {});
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].snapshot, playing(stored, false));
}

TEST_F(ControlTimelineTest, TheContextIsNotRead) {
    publish(true, 1);
    const TimelineProviderContext preview{platform::widgetkit::WidgetFamily::systemMedium, true};
    EXPECT_EQ(request(provider, TimelineRequest::timeline, preview).entries, timeline().entries);
}
