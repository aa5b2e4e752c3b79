#pragma once

// Invariants the code relies on and states where it is written ("a modifier has exactly one
// child", "used on the loop's thread only"), checked where checks are on: the sanitizer and fuzz
// builds, and a debug build. A broken one stops the program and says where and what, rather than
// going on in a state the code never expects. Elsewhere the condition is not evaluated.

namespace platform::foundation {

[[noreturn]] void invariantFailed(const char* condition, const char* what, const char* file, int line);

} // namespace platform::foundation

#if defined(METRONOME_CHECK_INVARIANTS)
#define METRONOME_INVARIANT(condition, what)                                                                           \
    ((condition) ? void(0) : ::platform::foundation::invariantFailed(#condition, what, __FILE__, __LINE__))
#else
#define METRONOME_INVARIANT(condition, what) ((void)sizeof(condition))
#endif
