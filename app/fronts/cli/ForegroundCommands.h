#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

// The app in the foreground: `run` it, and `open` a link in the running app.
class ForegroundCommands {
public:
    ForegroundCommands();
    ~ForegroundCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace app
