/*
 * Owns the parts it gathers into one services bundle, so the environment has to outlive whatever
 * uses services().
 */
#include "host/core/HostEnvironment.h"

namespace host {

// Both pointers must be non-null: services_, declared last, is built by dereferencing them.
HostEnvironment::HostEnvironment(const std::filesystem::path& storeDirectory,
                                 std::unique_ptr<platform::foundation::Clock> clock,
                                 std::unique_ptr<platform::foundation::CalendarSource> calendars)
    : storeDirectory_(storeDirectory), clock_(std::move(clock)), calendars_(std::move(calendars)),
      suite_(platform::store::suiteFile(storeDirectory, std::string(metronome::appGroupSuiteName))),
      services_{*clock_, suite_, notifyCenter_, widgetCenter_, mainActor_, *calendars_} {}

} // namespace host
