#pragma once

#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

struct RunAppSettings {
    bool virtualClock = false;
    std::optional<double> forSeconds;
};

// `metronome-app run`: the app in the foreground until end of input, `quit` or Ctrl-C. One per
// store: a second refuses. Reads commands as JSON lines and prints what the app does as JSON
// lines. Returns the exit code.
int runApp(const RunAppSettings& settings, const platform::cli::GlobalOptions& global);

} // namespace app
