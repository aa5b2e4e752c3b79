#pragma once

#include <memory>

#include "host/core/HostEnvironment.h"
#include "platform/cli/CommandLine.h"

namespace host {

// The world of a command line's global options: the store of --store, the calendar of
// --time-zone and --locale, and the clock of --now unless another is given.
inline std::unique_ptr<HostEnvironment> environmentOf(const platform::cli::GlobalOptions& global,
                                                      std::unique_ptr<platform::foundation::Clock> clock = nullptr) {
    return std::make_unique<HostEnvironment>(global.storeDirectory(), clock ? std::move(clock) : global.clock(),
                                             global.calendars());
}

// For a command that shows what is stored: it says so when the store cannot be read, rather than
// showing it as holding nothing (the widgets themselves read such a store as empty; a missing
// store is empty).
inline void requireReadable(HostEnvironment& environment) {
    platform::cli::requireReadable(environment.suite().readProblem(), "the store", environment.suite().file());
}

inline std::unique_ptr<HostEnvironment> readableEnvironmentOf(const platform::cli::GlobalOptions& global) {
    auto environment = environmentOf(global);
    requireReadable(*environment);
    return environment;
}

} // namespace host
