#pragma once

#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "platform/cli/CommandLine.h"

namespace host {

// `gallery` and `snapshot record|verify`: the contact sheet, and snapshot tests made of it.
class GalleryCommands {
public:
    GalleryCommands();
    ~GalleryCommands();
    void addTo(CLI::App& app);
    // The exit code when one of these commands was given; absent otherwise.
    std::optional<int> run(const platform::cli::GlobalOptions& global) const;

private:
    struct Commands;
    std::unique_ptr<Commands> commands_;
};

} // namespace host
