#pragma once

#include "platform/foundation/Error.h"

namespace bench {

// What a benchmark plants in its store before it measures: a write that did not land would have it
// measure another store than it says (an empty one), so the run stops instead.
inline void planted(bool landed) {
    if (!landed) throw platform::foundation::Error::failed("cannot plant the benchmark's store");
}

} // namespace bench
