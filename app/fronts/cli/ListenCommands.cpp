/*
 * Registers a `listen` subcommand and, once it has been parsed, blocks on the session bus,
 * printing the notification's name each time it is heard until a count or a time limit ends the
 * wait. `addTo` has to run before the command line is parsed and `run` after it, because parsing
 * fills the strings and marks the subcommand that `run` looks at.
 */
#include "app/fronts/cli/ListenCommands.h"

#include <chrono>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/SharedState/MetronomeWidgetBPMSignal.h"
#include "platform/notify/SessionBus.h"

namespace app {

using platform::cli::CommandError;
using platform::cli::GlobalOptions;
using platform::cli::UsageError;

namespace {

// CLI11 keeps references to `count` and `timeout`, so this object must stay where it is between
// `addTo` and the end of parsing.
struct ListenCommand {
    CLI::App* cmd = nullptr;
    std::string count, timeout;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("listen", "Print a line for every tempo-change notification heard on the session bus");
        cmd->add_option("--count", count, "Stop after this many")->type_name("N");
        cmd->add_option("--timeout", timeout, "Stop after this many seconds")->type_name("SECONDS");
    }

    int run() const {
        std::optional<std::int64_t> wanted;
        // An empty string means the option was not given, which leaves `wanted` absent and the
        // count unlimited.
        if (!count.empty()) {
            wanted = platform::cli::parseInt64(count, "--count");
            if (*wanted < 1) throw UsageError("--count: must be at least 1");
        }
        std::optional<std::chrono::milliseconds> limit;
        if (!timeout.empty()) {
            const double seconds = platform::cli::parseReal(timeout, "--timeout");
            if (seconds < 0 || seconds > 1e9) throw UsageError("--timeout: must be between 0 and 1e9 seconds");
            // The fraction below a millisecond is cut off: 2.5 becomes 2500 ms. The upper bound
            // checked above keeps the product within 1e12, well inside 64 bits.
            limit = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
        }
        const std::string name(metronome::MetronomeWidgetBPMSignal::notificationName);
        const auto bus = platform::notify::SessionBus::connect();
        if (!bus) throw CommandError("no session bus to listen on");
        std::int64_t heard = 0;
        const bool finished = bus->listen(
            *platform::notify::busSignal(name), [&] { std::cerr << "listening for " << name << std::endl; },
            [&](const std::optional<std::string>&) {
                std::cout << name << std::endl;
                ++heard;
                // Returning false ends the listening. With `--count 2`, the first notification
                // gives 1 < 2 and goes on, the second gives 2 < 2 and stops.
                return !wanted || heard < *wanted;
            },
            limit);
        // Running out of time is an error only when a count was asked for and not reached; without
        // `--count` it is the normal end and the exit code is 0.
        if (!finished && wanted && heard < *wanted) {
            throw CommandError("heard " + std::to_string(heard) + " of " + std::to_string(*wanted) +
                               " notifications before the timeout");
        }
        return 0;
    }
};

} // namespace

struct ListenCommands::Commands {
    ListenCommand listen;
};

ListenCommands::ListenCommands() : commands_(std::make_unique<Commands>()) {}
ListenCommands::~ListenCommands() = default;

void ListenCommands::addTo(CLI::App& app) {
    commands_->listen.addTo(app);
}

std::optional<int> ListenCommands::run(const GlobalOptions&) const {
    if (commands_->listen.cmd->parsed()) return commands_->listen.run();
    return std::nullopt;
}

} // namespace app
