/*
 * Makes a temporary folder, fills a SQLite suite in it with a playing snapshot and practice data,
 * and deletes the folder when the object goes. The constructor either leaves a fully written store
 * or throws with the folder removed, so directory() names a filled store as long as the object
 * lives.
 */
#include "host/tools/SampleStore.h"

#include <cstdlib>

#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/foundation/Error.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace host {

namespace {

// The sample state written into the store in `directory`; whether every write landed.
bool writeSample(const std::filesystem::path& directory, platform::foundation::Date now) {
    platform::store::SQLiteUserDefaults suite(
        platform::store::suiteFile(directory, std::string(metronome::appGroupSuiteName)));
    const platform::foundation::FixedClock clock(now);
    auto snapshot = metronome::MetronomeWidgetSnapshot::sample(clock);
    snapshot.isPlaying = true;
    snapshot.updatedAt = now;
    namespace Keys = metronome::StoreKeys;
    metronome::PracticeStats stats;
    // Without a UTC calendar the stats stay empty, and are still written.
    if (const auto utc = platform::foundation::Calendar::make("UTC", "en_US")) {
        // Every other day gets practice: 1, 3 and 5 days ago, with 900, 2700 and 4500.
        for (int daysAgo = 1; daysAgo <= 6; daysAgo += 2) {
            stats[metronome::PracticeWeekSummary::dayKey(now + -86400.0 * daysAgo, *utc)] = std::int64_t{900} * daysAgo;
        }
    }
    // The first write that fails ends the chain, and the caller then discards the folder. The live
    // run starts 1200 seconds before `now` and its heartbeat is `now` itself.
    return metronome::MetronomeWidgetStore(suite).writeSnapshot(snapshot) &&
           suite.set(Keys::onboardingCompleted, platform::store::Value(true)) &&
           suite.set(Keys::practiceLiveStartedAt, platform::store::Value(now.timeIntervalSince1970() - 1200)) &&
           suite.set(Keys::practiceLiveHeartbeatAt, platform::store::Value(now.timeIntervalSince1970())) &&
           suite.set(Keys::practiceStats, metronome::MetronomeWidgetStore::encodePracticeStats(stats));
}

} // namespace

SampleStore::SampleStore(platform::foundation::Date now) {
    // mkdtemp replaces the six X in place, so the string must be writable, and afterwards it holds
    // the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "metronome-sample-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw platform::foundation::Error::failed("cannot make a sample store");
    directory_ = pattern;
    if (!writeSample(directory_, now)) {
        // No destructor runs for an object not made: the folder goes here.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw platform::foundation::Error::failed("cannot write the sample store in " + directory_.string());
    }
}

SampleStore::~SampleStore() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

} // namespace host
