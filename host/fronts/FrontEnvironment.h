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

} // namespace host
