/*
 * Builds the services the extension runs on from the command line's options; services_ comes last
 * because it is given the members declared before it.
 */
#include "host/HostEnvironment.h"

namespace host {

HostEnvironment::HostEnvironment(const platform::cli::GlobalOptions& options,
                                 std::unique_ptr<platform::foundation::Clock> clock)
    : clock_(clock ? std::move(clock) : options.clock()), calendars_(options.calendars()),
      suite_(platform::store::suiteFile(options.storeDirectory(), std::string(metronome::appGroupSuiteName))),
      services_{*clock_, suite_, notifyCenter_, widgetCenter_, mainActor_, *calendars_} {}

} // namespace host
