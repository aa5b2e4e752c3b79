// The Live Activities the system keeps, driven directly: one live at a time, stale after its date,
// on the lock screen until dismissed, outcomes for what cannot be changed, and readers that see
// the writer's changes and never write.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/activitykit/ActivityStore.h"
#include "tests/TempDir.h"

using platform::activitykit::ActivityPhase;
using platform::activitykit::ActivityStore;
using platform::foundation::Date;
using platform::json::Json;

namespace {

const Date t0(800'000'000);

Json state(int bpm) {
    return Json::object({{"bpm", bpm}});
}

} // namespace

TEST(ActivityStore, AnActivityGoesStaleEndsAndLeavesTheLockScreen) {
    TempDir dir;
    ActivityStore store(dir / "activities.sqlite", true);
    const auto started = store.start(Json::object(), state(120), t0 + 60, t0);
    ASSERT_TRUE(started);
    EXPECT_EQ(phase(*store.current(t0), t0), ActivityPhase::active);
    EXPECT_EQ(phase(*store.current(t0 + 61), t0 + 61), ActivityPhase::stale);

    EXPECT_EQ(store.update(started->id, state(90), t0 + 200, t0 + 100), ActivityStore::Outcome::done);
    EXPECT_EQ(store.current(t0 + 100)->contentState, state(90));
    EXPECT_EQ(phase(*store.current(t0 + 100), t0 + 100), ActivityPhase::active) << "a new stale date";

    EXPECT_EQ(store.end(started->id, std::nullopt, t0 + 1000, t0 + 150), ActivityStore::Outcome::done);
    EXPECT_EQ(phase(*store.current(t0 + 150), t0 + 150), ActivityPhase::ended);
    EXPECT_EQ(store.current(t0 + 150)->contentState, state(90)) << "the state is kept when not given";
    EXPECT_EQ(store.update(started->id, state(60), std::nullopt, t0 + 160), ActivityStore::Outcome::ended);
    EXPECT_EQ(store.update("no-such-id", state(60), std::nullopt, t0 + 160), ActivityStore::Outcome::unknown);
    EXPECT_FALSE(store.current(t0 + 1000)) << "dismissed";
    EXPECT_TRUE(store.activities(t0 + 1000).empty());
}

TEST(ActivityStore, OneIsLiveAtATime) {
    TempDir dir;
    ActivityStore store(dir / "activities.sqlite", true);
    const auto first = store.start(Json::object(), state(100), std::nullopt, t0);
    const auto second = store.start(Json::object(), state(110), std::nullopt, t0 + 10);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(store.current(t0 + 10)->id, second->id);
    EXPECT_EQ(phase(*store.find(first->id, t0 + 10), t0 + 10), ActivityPhase::ended);
    EXPECT_EQ(store.find(first->id, t0 + 10)->dismissAt, std::optional(t0 + 10 + ActivityStore::defaultDismissal));
}

TEST(ActivityStore, AReaderSeesTheWritersChangesAndMakesNothing) {
    TempDir dir;
    const auto file = dir / "state" / "activities.sqlite";
    ActivityStore reader(file, false);
    EXPECT_FALSE(reader.current(t0));
    EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << "a reader makes no folder";
    EXPECT_FALSE(reader.start(Json::object(), state(120), std::nullopt, t0)) << "a reader never writes";

    ActivityStore writer(file, true);
    const auto started = writer.start(Json::object(), state(120), std::nullopt, t0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(reader.current(t0));
    EXPECT_EQ(reader.current(t0)->id, started->id);
}
