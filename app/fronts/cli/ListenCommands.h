#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

// `listen`: the tempo-change notifications the app hears on the session bus.
class ListenCommands {
public:
    ListenCommands();
    ~ListenCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace app
