#pragma once

#include <string_view>

namespace platform::foundation {

// Time stamps along the way a change travels (an app's publish to the page's new picture) and
// between the phases of a one-shot render (bench_cold --phases reads them), for finding where
// the time goes: with $METRONOME_TRACE set, each call prints
// "trace <program> <Unix time in ms> <what> <subject>" on standard error; otherwise it costs a
// load and a branch (the pieces are joined only when printed).
void trace(std::string_view what, std::string_view subject = {});

} // namespace platform::foundation
