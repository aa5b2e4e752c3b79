#pragma once

#include "platform/store/MemoryUserDefaults.h"

namespace host {

// The store as a review tool reads it: every value of `suite`, read once, into `copy` (in memory),
// so that a run neither pays for thousands of reads nor judges a store that changes under it, and
// what the extension writes meanwhile stays in the copy. Throws platform::foundation::Error
// (failed) should the copy not take a value, as requireCopied.
void copyStore(platform::store::UserDefaults& suite, platform::store::MemoryUserDefaults& copy);

// A write to such a copy lands (it is in memory); one that did not would have a tool show a store
// other than the one it names, so it throws platform::foundation::Error (failed).
void requireCopied(bool landed);

} // namespace host
