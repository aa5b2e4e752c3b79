#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

// The app group key by key: `heartbeat` and `onboarding` write theirs as the app does; `set`,
// `remove`, `get` and `dump` give raw typed access to any key, so that odd values can be planted;
// `pending` takes the pending action the widgets left.
class StoreCommands {
public:
    StoreCommands();
    ~StoreCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace app
