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
    [[nodiscard]] static std::unique_ptr<SessionBus> connect();
    // A bus that stalled is not waited for again by any connection of the process for a while;
    // a long-running process that tries a new connection (on its own schedule) forgets that.
    static void forgetStall();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Sends a signal, with one string argument when given, and flushes it out (from inside
    // `dispatch`: when the dispatch ends). False when the bus refused it.
    [[nodiscard]] bool emit(const BusSignal& signal, const std::optional<std::string>& argument = std::nullopt);

    // Calls `onSignal` (with the signal's first string argument, if any) for every matching
    // signal, until it returns false or `timeout` passes. Returns false on timeout or a bus error.
    // `onSubscribed` runs once the subscription is in place, before any waiting.
    [[nodiscard]] bool listen(const BusSignal& signal, const std::function<void()>& onSubscribed,
                              const std::function<bool(const std::optional<std::string>&)>& onSignal,
                              std::optional<std::chrono::milliseconds> timeout);

    // ---- Inside a caller's event loop ----------------------------------------------------------
    //
    // The handlers given below (signals, calls to a served object, answers to `callAsync`) run
    // from `dispatch` only, one at a time: what arrives while the connection is driven from
    // anywhere else (`emit` flushing, the handshake before `requestName`, `subscribe` or `call`)
    // or while a handler runs is kept, in order, for the next dispatch. So no handler re-enters
    // its owner in the middle of a step of the owner's own.

    // What to poll: the connection's descriptor and the events it waits for.
    int fileDescriptor() const;
    short pollEvents() const;
    // How long a poll may wait before the connection has something to do by itself (a call's
    // time running out, something kept for the next dispatch), in milliseconds; -1: nothing.
    int pollTimeout() const;
    // Calls `onSignal` (with the signal's first string argument, if any) from `dispatch` for every
    // matching signal that another connection sent; this connection's own are skipped. False on a
    // bus error.
    [[nodiscard]] bool subscribe(const BusSignal& signal,
                                 std::function<void(const std::optional<std::string>&)> onSignal);
    // Handles whatever has arrived, without waiting. False when the connection is lost.
    [[nodiscard]] bool dispatch();

    // What became of a call: answered (with the answer's string, when it carries one), or the
    // bus's error (its D-Bus name and message).
    struct CallOutcome {
        bool answered = false;
        std::string errorName;
        std::string errorMessage;
        std::optional<std::string> reply;
    };
    // The error name of a call that got no answer in its time.
    static constexpr const char* noReplyError = "org.freedesktop.DBus.Error.NoReply";
    // The error name of a call the bus itself did not take (it never finished the handshake).
    static constexpr const char* noBusError = "org.freedesktop.DBus.Error.NoServer";

    // Calls `member` with one string argument on the object `path` of the peer that owns the name
    // `destination`, waiting at most `timeout` for its answer. When no peer owns the name, the bus
    // starts the one its service files name (D-Bus activation), within the same time.
    [[nodiscard]] CallOutcome call(const std::string& destination, const std::string& path,
                                   const std::string& interface, const std::string& member, const std::string& argument,
                                   std::chrono::milliseconds timeout);
    // The same without waiting: `done` gets the outcome, inside a later `dispatch`, when the answer
    // comes or `timeout` has passed; or, should the connection end first, when it ends (as "no
    // bus"). False, with `done` never called, when the call cannot even be sent.
    [[nodiscard]] bool callAsync(const std::string& destination, const std::string& path, const std::string& interface,
                                 const std::string& member, const std::string& argument,
                                 std::chrono::milliseconds timeout, std::function<void(const CallOutcome&)> done);

    // Takes a well-known name on the bus. False when another connection holds it (or the bus
    // refused).
    [[nodiscard]] bool requestName(const std::string& name);
    // How a served object answers a call.
    struct CallAnswer {
        enum class Kind {
            // Not a call it knows: the bus's standard answer (an error) goes back.
            unknown,
            // Done: an empty answer goes back, or one carrying `reply`.
            done,
            // Refused: the error `refusedError` with `message` goes back.
            refused,
        };
        Kind kind = Kind::unknown;
        std::string message;
        std::optional<std::string> reply;
    };
    static constexpr const char* refusedError = "com.brisklet.metronome.Error.Refused";

    // Answers method calls to the object `path` from `dispatch`: `onCall` gets the interface,
    // the member and the call's first string argument, if any. Signals it emits meanwhile are
    // sent when the dispatch ends.
    [[nodiscard]] bool serveObject(const std::string& path,
                                   std::function<CallAnswer(const std::string& interface, const std::string& member,
                                                            const std::optional<std::string>& argument)>
                                       onCall);

private:
    struct Handle;
    explicit SessionBus(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace platform::notify
