#pragma once

#include <string>

#include "host/fronts/live/LiveSession.h"

namespace host {

// How `serve` serves the live page.
struct ServeSettings {
    LiveSessionSettings session;
    // The address to listen on; anything but loopback needs `allowRemote`, since a tap changes
    // the store.
    std::string host = "127.0.0.1";
    // 0: any free port.
    int port = 8765;
    bool allowRemote = false;
    // Every session event is also printed on standard output as a JSON line.
    bool printEvents = false;
};

// Whether `host` names the loopback interface: localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(const std::string& host);

// Serves the live page of a host session until end of input, `quit` or Ctrl-C. Prints the page's
// address as the first line of standard output. Returns the exit code.
int runServeFront(const ServeSettings& settings, const platform::cli::GlobalOptions& global);

} // namespace host
