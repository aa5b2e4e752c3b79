#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/notify/NotificationName.h"

namespace platform::notify {

// A connection to the D-Bus session bus. Only this file's implementation sees sd-bus.
class SessionBus {
public:
    // Absent when no session bus can be reached.
    static std::unique_ptr<SessionBus> connect();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Sends a signal, with one string argument when given, and flushes it out. False when the
    // bus refused it.
    bool emit(const BusSignal& signal, const std::optional<std::string>& argument = std::nullopt);

    // Calls `onSignal` (with the signal's first string argument, if any) for every matching
    // signal, until it returns false or `timeout` passes. Returns false on timeout or a bus error.
    // `onSubscribed` runs once the subscription is in place, before any waiting.
    bool listen(const BusSignal& signal, const std::function<void()>& onSubscribed,
                const std::function<bool(const std::optional<std::string>&)>& onSignal,
                std::optional<std::chrono::milliseconds> timeout);

private:
    struct Handle;
    explicit SessionBus(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace platform::notify
