// The Live Activities the system keeps, driven directly: several live at once, stale after its date,
// ended by the system at the eighth hour,
// on the lock screen until dismissed, outcomes for what cannot be changed, and readers that see
// the writer's changes and never write.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/Json.h"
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
    EXPECT_EQ(platform::json::parse(store.current(t0 + 100)->contentState), state(90));
    EXPECT_EQ(phase(*store.current(t0 + 100), t0 + 100), ActivityPhase::active) << "a new stale date";

    EXPECT_EQ(store.end(started->id, std::nullopt, t0 + 1000, t0 + 150), ActivityStore::Outcome::done);
    EXPECT_EQ(phase(*store.current(t0 + 150), t0 + 150), ActivityPhase::ended);
    EXPECT_EQ(platform::json::parse(store.current(t0 + 150)->contentState), state(90))
        << "the state is kept when not given";
    EXPECT_EQ(store.update(started->id, state(60), std::nullopt, t0 + 160), ActivityStore::Outcome::ended);
    EXPECT_EQ(store.update("no-such-id", state(60), std::nullopt, t0 + 160), ActivityStore::Outcome::unknown);
    EXPECT_FALSE(store.current(t0 + 1000)) << "dismissed";
    EXPECT_TRUE(store.activities(t0 + 1000).empty());
}

TEST(ActivityStore, SeveralLiveAtOnceEachInTheSystemsLimits) {
    TempDir dir;
    ActivityStore store(dir / "activities.sqlite", true);
    const auto first = store.start(Json::object(), state(100), std::nullopt, t0);
    const auto second = store.start(Json::object(), state(110), std::nullopt, t0 + 10, "SECOND");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->id, "SECOND");
    EXPECT_FALSE(store.start(Json::object(), state(120), std::nullopt, t0 + 20, "SECOND")) << "an id is kept once";
    EXPECT_EQ(store.current(t0 + 10)->id, "SECOND");
    EXPECT_EQ(phase(*store.find(first->id, t0 + 10), t0 + 10), ActivityPhase::active) << "a start ends no other";

    // Never ended by its app: the system ends it at its eighth hour, as last updated, and it
    // leaves the lock screen four hours later.
    ASSERT_EQ(store.update(first->id, state(90), std::nullopt, t0 + 100), ActivityStore::Outcome::done);
    const Date eighthHour = t0 + 8 * 60 * 60;
    EXPECT_EQ(platform::activitykit::phase(*store.find(first->id, eighthHour + -1), eighthHour + -1),
              ActivityPhase::active);
    EXPECT_EQ(platform::activitykit::nextPhaseChange(*store.find(first->id, t0 + 100), t0 + 100), eighthHour);
    const auto ended = store.find(first->id, eighthHour);
    EXPECT_EQ(phase(*ended, eighthHour), ActivityPhase::ended);
    EXPECT_EQ(ended->endedAt, eighthHour);
    EXPECT_EQ(platform::json::parse(ended->contentState), state(90));
    EXPECT_FALSE(platform::activitykit::showsInIsland(*ended, eighthHour));
    EXPECT_EQ(store.update(first->id, state(80), std::nullopt, eighthHour + 1), ActivityStore::Outcome::ended);
    EXPECT_TRUE(store.find(first->id, eighthHour + (4 * 60 * 60 - 1)));
    EXPECT_FALSE(store.find(first->id, eighthHour + 4 * 60 * 60)) << "dismissed by the default policy";

    // A dismissal asked for later than four hours after the end comes at the fourth hour.
    ASSERT_EQ(store.end("SECOND", std::nullopt, t0 + 48 * 60 * 60, t0 + 20), ActivityStore::Outcome::done);
    EXPECT_EQ(store.find("SECOND", t0 + 20)->dismissAt, std::optional(t0 + 20 + 4 * 60 * 60));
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
