/*
 * Helpers the one-shot commands put around their use of the store: open the suite, turn a failed
 * read or write into an error, then ask for widget reloads. requireReadWhole judges the latest
 * read, so it has to be called after the read it is meant to check.
 */
#include "app/fronts/cli/AppStore.h"

#include <string>

#include "MetronomeWidgets/SharedState/Services.h"
#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "platform/foundation/Trace.h"
#include "platform/notify/SessionBus.h"
#include "platform/store/StoreLocation.h"

namespace app {

using platform::store::SQLiteUserDefaults;

std::unique_ptr<SQLiteUserDefaults> openSuite(const platform::cli::GlobalOptions& global) {
    const auto file = platform::store::suiteFile(global.storeDirectory(), std::string(metronome::appGroupSuiteName));
    return std::make_unique<SQLiteUserDefaults>(file, SQLiteUserDefaults::Options{.createDirectory = true});
}

void requireWritten(bool written, const SQLiteUserDefaults& suite) {
    if (!written) throw platform::cli::CommandError("cannot write the store " + suite.file().string());
}

void requireReadable(SQLiteUserDefaults& suite) {
    platform::cli::requireReadable(suite.readProblem(), "the store", suite.file());
}

void requireReadWhole(SQLiteUserDefaults& suite) {
    platform::cli::requireReadable(suite.lastReadProblem(), "the store", suite.file());
}

void reloadWidgets(StoreChange change) {
    const auto bus = platform::notify::SessionBus::connect();
    platform::foundation::trace("connected");
    // One signal goes out for each kind, with the kind's name as its argument, so without a
    // connection there is nothing left to do.
    if (!bus) return;
    // A bus that refuses is as none: no host hears it, and nothing is said.
    for (const auto kind : kindsToReload(change))
        (void)bus->emit(metronome::reloadTimelinesSignal(), std::string(kind));
    platform::foundation::trace("asked for reloads");
}

} // namespace app
