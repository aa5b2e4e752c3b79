#pragma once

#include <thread>

#include "platform/foundation/Invariant.h"

namespace platform::runloop {

// An object that belongs to one thread, the one that made it (a session, run by its loop): every
// use from another thread is a fault, caught where invariants are checked. Other threads hand it
// work through the loop's mailbox instead.
class ThreadAffinity {
public:
    void check() const {
        METRONOME_INVARIANT(std::this_thread::get_id() == owner_, "used from a thread other than its own");
    }

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

} // namespace platform::runloop
