#pragma once

#include <memory>

#include "app/core/WidgetReloads.h"
#include "platform/cli/CommandLine.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace app {

// The app group as the one-shot commands open it. The app owns the container, so it creates the
// folder on its first write.
std::unique_ptr<platform::store::SQLiteUserDefaults> openSuite(const platform::cli::GlobalOptions& global);

// A write the store did not take is the command's failure: a CommandError naming the store.
void requireWritten(bool written, const platform::store::SQLiteUserDefaults& suite);

// A command that shows what is stored says so when the store cannot be read, rather than showing
// it as empty (the widgets themselves read such a store as holding nothing).
void requireReadable(platform::store::SQLiteUserDefaults& suite);
// After a read: what it found is what is stored, not what a damaged file let it see (the file may
// be damaged past the rows `requireReadable` looks at).
void requireReadWhole(platform::store::SQLiteUserDefaults& suite);

// As the app does after it changed what widgets show: asks the host to reload the kinds that read
// what changed. With no session bus no host can hear it, and nothing is said.
void reloadWidgets(StoreChange change);

} // namespace app
