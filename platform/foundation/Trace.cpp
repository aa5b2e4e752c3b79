/*
 * Prints one time-stamped line on standard error per call, gated by a flag worked out once at
 * start-up.
 */
#include "platform/foundation/Trace.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform::foundation {
namespace {

// Read once during static initialization, so changing the environment later has no effect; a
// variable set to the empty string counts as off.
const bool tracing = [] {
    const char* value = std::getenv("METRONOME_TRACE");
    return value != nullptr && *value != '\0';
}();

} // namespace

void trace(std::string_view what, std::string_view subject) {
    if (!tracing) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    // The views need not end in a null byte, hence the explicit lengths.
    std::fprintf(stderr, "trace %s %.3f %.*s%s%.*s\n", program_invocation_short_name, ms, static_cast<int>(what.size()),
                 what.data(), subject.empty() ? "" : " ", static_cast<int>(subject.size()), subject.data());
}

} // namespace platform::foundation
