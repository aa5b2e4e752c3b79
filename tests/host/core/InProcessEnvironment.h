#pragma once

// The host's environment in the test's own process, as a front builds it from `--store DIR
// --time-zone UTC --locale en_US`: the app group's SQLite store in DIR, a calendar in UTC with US
// English, and the clock given.

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "host/core/HostEnvironment.h"
#include "platform/foundation/Calendar.h"

inline std::unique_ptr<host::HostEnvironment> environmentIn(const std::filesystem::path& store,
                                                            std::unique_ptr<platform::foundation::Clock> clock) {
    auto calendar = platform::foundation::Calendar::make("UTC", "en_US");
    if (!calendar) throw std::runtime_error("no calendar for UTC in en_US");
    return std::make_unique<host::HostEnvironment>(
        store, std::move(clock), std::make_unique<platform::foundation::FixedCalendarSource>(std::move(*calendar)));
}
