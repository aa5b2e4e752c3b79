#pragma once

#include <cstdint>
#include <optional>

#include "platform/cli/CommandLine.h"

namespace app {

struct RunAppSettings {
    bool virtualClock = false;
    std::optional<double> forSeconds;
    // Started by the session bus to perform an intent (D-Bus activation): the store comes with
    // the first request, nothing is read from standard input, and the app ends once it has been
    // stopped for `idleExit` seconds.
    bool activated = false;
    double idleExit = 60;
    // Hears nothing and says nothing on the session bus.
    bool isolated = false;
    // Identifiers (activities, their sessions) from this seed instead of at random.
    std::optional<std::uint64_t> seed;
    // Starts playing once started.
    bool play = false;
    // Reads no commands: runs until a signal (or the end of --for).
    bool noInput = false;
};

// `metronome-app run`: the app in the foreground until end of input, `quit` or Ctrl-C. One per
// store: a second refuses. Reads commands as JSON lines and prints what the app does as JSON
// lines. Returns the exit code.
int runApp(const RunAppSettings& settings, const platform::cli::GlobalOptions& global);

} // namespace app
