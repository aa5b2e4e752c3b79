// The playback timeline the control and lock-screen widgets share.

#include <gtest/gtest.h>

#include "MetronomeWidgets/Playback/PlaybackTimeline.h"

using namespace metronome;

TEST(PlaybackTimeline, ExtremeTimeStampsAreJudgedWithoutFailing) {
    MetronomeWidgetSnapshot snapshot;
    snapshot.isPlaying = true;
    const Date now(788918400);
    for (const double t : {1e300, -1e300, 0.0}) {
        // The two dates lie on opposite sides of the reference date, so playback ends long before
        // the update in one round and long after it in another; either way an item must come out.
        snapshot.updatedAt = Date(t);
        snapshot.playbackEndsAt = Date(-t);
        const auto result = Playback::playbackTimeline(now, snapshot, Date(t));
        EXPECT_FALSE(result.items.empty());
    }
}
