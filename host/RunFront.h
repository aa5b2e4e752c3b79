#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/WidgetHost.h"
#include "platform/cli/CommandLine.h"

namespace host {

// How `run` runs a session.
struct RunSettings {
    // The widgets placed, each in a family; empty: every widget in every family it offers.
    std::vector<std::pair<const HostedWidget*, platform::widgetkit::WidgetFamily>> placements;
    // When the session ends by itself; absent: on end of input, `quit` or a signal (a virtual
    // session without commands runs a day).
    std::optional<platform::foundation::Date> until;
    std::optional<double> forSeconds;
    bool virtualClock = false;
    std::size_t budget = 72;
    // Commands, one JSON object a line, are read from standard input.
    bool commands = false;
};

// "KIND" or "KIND:FAMILY" as `--place` takes it: the widget in that family, or in each it offers.
// Throws platform::cli::UsageError.
std::vector<std::pair<const HostedWidget*, platform::widgetkit::WidgetFamily>> parsePlacement(const std::string& text);

// Runs a host session, printing every event as one JSON line on standard output and, with
// commands, answering each with one line in the same stream. Returns the exit code.
int runSessionFront(const RunSettings& settings, const platform::cli::GlobalOptions& global);

} // namespace host
