#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/fronts/live/LiveSession.h"

namespace host {

// How `serve` serves the live page.
struct ServeSettings {
    LiveSessionSettings session;
    // The address (or a name of it) to listen on. An address that is not loopback needs
    // `allowedHosts`, since a tap changes the store, and the page there needs the key its printed
    // address carries.
    std::string host = "127.0.0.1";
    // 0: any free port.
    int port = 8765;
    // Further names the page answers to (the Host and Origin it accepts); the bound address is
    // always one, and on loopback so are localhost, 127.0.0.1 and [::1].
    std::vector<std::string> allowedHosts;
    // How long a connection may say nothing before it is closed; an event stream says it is
    // alive often enough to stay.
    unsigned idleTimeout = 30;
    // HTTPS with this certificate (or chain) and its private key, PEM files; empty: plain HTTP.
    std::filesystem::path tlsCertificate, tlsKey;
    // Standard input holds commands ("quit" among them), and its end ends the page.
    bool readCommands = false;
    // Every session event is also printed on standard output as a JSON line.
    bool printEvents = false;
};

// Serves the live page of a host session until Ctrl-C, SIGTERM or SIGHUP (or, reading commands,
// `quit` or the end of input). Prints the page's address as the first line of standard output.
// Returns the exit code.
int runServeFront(const ServeSettings& settings, const platform::cli::GlobalOptions& global);

} // namespace host
