#pragma once

#include <iostream>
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

// For a command that shows what the widgets make of the store (a timeline, a picture, a session):
// a store that cannot be read holds nothing for them, as for the widgets on the phone, and the
// command says so once on standard error and goes on.
inline void sayIfUnreadable(HostEnvironment& environment) {
    if (const auto problem = environment.suite().readProblem()) {
        std::cerr << "metronome-widgets: warning: cannot read the store " << environment.suite().file().string() << ": "
                  << *problem << "; the widgets show it as holding nothing\n";
    }
}

inline std::unique_ptr<HostEnvironment> widgetsEnvironmentOf(const platform::cli::GlobalOptions& global) {
    auto environment = environmentOf(global);
    sayIfUnreadable(*environment);
    return environment;
}

} // namespace host
