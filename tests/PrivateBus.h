#pragma once

// A session bus of the test's own, from one of the build's bus configurations: "with-app" starts
// this build's app when an intent is handed to it and none runs (D-Bus activation), "no-services"
// starts nothing. What the started app prints comes out of the bus's standard output.

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/Process.h"

class PrivateBus {
public:
    // `address` (e.g. "unix:path=/tmp/x/bus"): where it listens, so that a bus started again
    // there is the same bus to its clients; empty: the configuration's.
    explicit PrivateBus(const std::string& configuration, const std::string& address = {})
        : daemon_(arguments(configuration, address)) {
        address_ = daemon_.readLine(std::chrono::seconds(10)).value_or("");
        // Clients are given the address without the daemon's GUID, as a login session gives it:
        // a bus started again there (with a GUID of its own) is still theirs.
        if (!address_.empty() && !address.empty()) address_ = address;
    }

    bool up() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    // The environment of a program on this bus.
    std::vector<std::string> environment() const { return {"DBUS_SESSION_BUS_ADDRESS=" + address_}; }
    // Lines printed by the programs the bus started.
    ChildProcess& output() { return daemon_; }

    // Ends the daemon, as a restarting bus goes away.
    void stop() {
        kill(daemon_.pid(), SIGTERM);
        daemon_.wait(std::chrono::seconds(10));
    }

private:
    static std::vector<std::string> arguments(const std::string& configuration, const std::string& address) {
        std::vector<std::string> args{"/usr/bin/dbus-daemon",
                                      "--config-file=" + std::string(BUS_CONFIG_DIR) + "/" + configuration + ".conf",
                                      "--nofork", "--print-address=1"};
        if (!address.empty()) args.push_back("--address=" + address);
        return args;
    }

    ChildProcess daemon_;
    std::string address_;
};
