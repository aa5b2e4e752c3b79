/*
 * Copies a store into memory from a single read of its dictionary, and throws at the first value
 * that does not land.
 */
#include "host/tools/StoreCopy.h"

#include "platform/foundation/Error.h"

namespace host {

void copyStore(platform::store::UserDefaults& suite, platform::store::MemoryUserDefaults& copy) {
    for (const auto& [key, value] : suite.dictionaryRepresentation()) requireCopied(copy.set(key, value));
}

void requireCopied(bool landed) {
    if (!landed) throw platform::foundation::Error::failed("cannot write the copy of the store a tool reads");
}

} // namespace host
