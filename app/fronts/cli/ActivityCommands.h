#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

// `activity start|update|end|list`: the app's Live Activity, as the app asks the system to start,
// update and end it. The system keeps it apart from the app group and announces each change.
class ActivityCommands {
public:
    ActivityCommands();
    ~ActivityCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace app
