#pragma once

#include <memory>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace host {

// The review tools: `check` (the layout check), `gallery` and `snapshot record|verify` (the
// contact sheet, and snapshot tests made of it).
class ToolCommands {
public:
    ToolCommands();
    ~ToolCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace host
