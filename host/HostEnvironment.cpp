#include "host/HostEnvironment.h"

namespace host {

HostEnvironment::HostEnvironment(const platform::cli::GlobalOptions& options)
    : clock_(options.clock()), calendars_(options.calendars()),
      suite_(platform::store::suiteFile(options.storeDirectory(), std::string(metronome::appGroupSuiteName))),
      services_{*clock_, suite_, notifyCenter_, widgetCenter_, mainActor_, *calendars_} {}

} // namespace host
