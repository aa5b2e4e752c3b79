#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace host {

// `timeline`, `widgets`, `intents`, `intent` and `link`: the extension as the system sees it.
class ExtensionCommands {
public:
    ExtensionCommands();
    ~ExtensionCommands();
    void addTo(CLI::App& app, platform::cli::GlobalOptions& global);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace host
