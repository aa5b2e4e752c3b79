#pragma once

#include <string>
#include <vector>

#include "host/fronts/live/LiveSession.h"

namespace host {

// How `run` runs a session.
struct RunSettings {
    LiveSessionSettings session;
    // Commands, one JSON object a line, are read from standard input.
    bool commands = false;
};

// "KIND" or "KIND:FAMILY" as `--place` takes it: the widget in that family, or in each it offers.
// Throws platform::cli::UsageError.
std::vector<std::pair<const HostedWidget*, platform::widgetkit::WidgetFamily>> parsePlacement(const std::string& text);

// Runs a host session, printing every event as one JSON line on standard output and, with
// commands, answering each with one line in the same stream. A virtual session without commands
// runs a day unless told when to end. Returns the exit code.
int runSessionFront(RunSettings settings, const platform::cli::GlobalOptions& global);

} // namespace host
