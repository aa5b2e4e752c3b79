#pragma once

#include <CLI/CLI.hpp>

#include "platform/cli/CommandLine.h"

namespace app {

// `activity start|update|end|list`: the app's Live Activity, as the app asks the system to start,
// update and end it. The system keeps it apart from the app group and announces each change.
struct ActivityCommand {
    CLI::App* cmd = nullptr;
    CLI::App *start = nullptr, *update = nullptr, *end = nullptr, *list = nullptr;
    std::string session, state, stateFile, staleDate, id, dismissal = "default";

    void addTo(CLI::App& app);
    bool parsed() const { return cmd->parsed(); }
    int run(const platform::cli::GlobalOptions& global) const;
};

} // namespace app
