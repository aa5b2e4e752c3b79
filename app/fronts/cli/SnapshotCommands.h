#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

// `publish`: the snapshot of the metronome's state, written as the app writes it.
class SnapshotCommands {
public:
    SnapshotCommands();
    ~SnapshotCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace app
