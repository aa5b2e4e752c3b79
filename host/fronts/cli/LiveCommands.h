#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace host {

// `run` and `serve`: a host session over time, with its events as JSON lines or as a live page.
class LiveCommands {
public:
    LiveCommands();
    ~LiveCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Options;
    std::unique_ptr<Options> options_;
};

} // namespace host
