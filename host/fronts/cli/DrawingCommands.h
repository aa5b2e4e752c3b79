#pragma once

#include <memory>
#include <optional>

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "platform/cli/CommandLine.h"

namespace host {

// `render`, `tap` and `accessibility` of a widget, and under `activity`: `state`, and the same three
// of a Live Activity state.
class DrawingCommands {
public:
    DrawingCommands();
    ~DrawingCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

// A content state from --json text or a --file (exactly one of them).
metronome::ContentState readContentState(const std::string& json, const std::string& file);
// What a help text says of the content state: its form, an example and its JSON Schema.
std::string contentStateFooter();

} // namespace host
