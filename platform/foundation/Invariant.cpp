/*
 * Reports a broken invariant on stderr, flushed so the line is out before abort() ends the
 * process.
 */
#include "platform/foundation/Invariant.h"

#include <cstdio>
#include <cstdlib>

namespace platform::foundation {

void invariantFailed(const char* condition, const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace platform::foundation
