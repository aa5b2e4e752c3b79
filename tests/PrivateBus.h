#pragma once

// A session bus of the test's own, from one of the build's bus configurations: "with-app" starts
// this build's app when an intent is handed to it and none runs (D-Bus activation), "no-services"
// starts nothing. What the started app prints comes out of the bus's standard output.

#include <chrono>
#include <string>
#include <vector>

#include "tests/Process.h"

class PrivateBus {
public:
    explicit PrivateBus(const std::string& configuration)
        : daemon_({"/usr/bin/dbus-daemon",
                   "--config-file=" + std::string(BUS_CONFIG_DIR) + "/" + configuration + ".conf", "--nofork",
                   "--print-address=1"}) {
        address_ = daemon_.readLine(std::chrono::seconds(10)).value_or("");
    }

    bool up() const { return !address_.empty(); }
    // The environment of a program on this bus.
    std::vector<std::string> environment() const { return {"DBUS_SESSION_BUS_ADDRESS=" + address_}; }
    // Lines printed by the programs the bus started.
    ChildProcess& output() { return daemon_; }

private:
    ChildProcess daemon_;
    std::string address_;
};
