#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

// `practice start|stop` and `stats set`: a practice run, as the app keeps it, and the statistics.
class PracticeCommands {
public:
    PracticeCommands();
    ~PracticeCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace app
