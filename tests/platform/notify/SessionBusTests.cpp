// A connection's handlers run from its owner's dispatch only: what another process sends while the
// owner drives the bus itself, in the middle of a step of its own, waits for the next dispatch.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>

#include "platform/notify/SessionBus.h"
#include "tests/PrivateBus.h"

using namespace platform::notify;
using namespace std::chrono_literals;

namespace {

constexpr const char* servedName = "com.brisklet.metronome.test.Served";
constexpr const char* path = "/com/brisklet/metronome/test/Served";
constexpr const char* interface = "com.brisklet.metronome.test.Served";
const BusSignal pinged{"/com/brisklet/metronome/test", "com.brisklet.metronome.test", "pinged"};
const BusSignal said{"/com/brisklet/metronome/test", "com.brisklet.metronome.test", "said"};

// Connections made meanwhile join the bus at `address`.
class SessionBusAddress {
public:
    explicit SessionBusAddress(const std::string& address) {
        if (const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = saved;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SessionBusAddress() {
        if (saved_) {
            setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    SessionBusAddress(const SessionBusAddress&) = delete;
    SessionBusAddress& operator=(const SessionBusAddress&) = delete;

private:
    std::optional<std::string> saved_;
};

// A step of the owner's own that drives the connection: each waits on the bus inside it.
struct OwnStep {
    const char* name;
    std::function<bool(SessionBus&)> run;
};

const OwnStep ownSteps[] = {
    {"emitting a signal", [](SessionBus& bus) { return bus.emit(said, std::string("hello")); }},
    {"asking for a name", [](SessionBus& bus) { return bus.requestName("com.brisklet.metronome.test.Second"); }},
    {"subscribing", [](SessionBus& bus) { return bus.subscribe(said, [](const std::optional<std::string>&) {}); }},
};

enum class Arrival { call, signal };

// The served connection, its handlers counting what reaches them and whether the owner was in a
// step of its own then.
struct Served {
    std::unique_ptr<SessionBus> bus = SessionBus::connect();
    bool inOwnStep = false;
    int handled = 0;
    int handledInOwnStep = 0;

    void note() {
        ++handled;
        if (inOwnStep) ++handledInOwnStep;
    }
    [[nodiscard]] bool serve() {
        return bus && bus->serveObject(path,
                                       [this](const std::string& called, const std::string&,
                                              const std::optional<std::string>&) -> SessionBus::CallAnswer {
                                           if (called != interface) return {};
                                           note();
                                           return {SessionBus::CallAnswer::Kind::done, {}, std::string("pong")};
                                       }) &&
               bus->subscribe(pinged, [this](const std::optional<std::string>&) { note(); }) &&
               bus->requestName(servedName);
    }
    // Until something has come to the connection's descriptor (bounded).
    [[nodiscard]] bool waitForArrival() const {
        pollfd fd{bus->fileDescriptor(), POLLIN, 0};
        return poll(&fd, 1, 10'000) == 1;
    }
};

TEST(SessionBus, WhatArrivesWhileTheOwnerDrivesTheBusWaitsForItsDispatch) {
    PrivateBus daemon("no-services");
    ASSERT_TRUE(daemon.up()) << "no dbus-daemon";
    const SessionBusAddress address(daemon.address());
    for (const Arrival arrival : {Arrival::call, Arrival::signal}) {
        for (const auto& step : ownSteps) {
            const std::string what = std::string(arrival == Arrival::call ? "a call" : "a signal") + ", " + step.name;
            Served served;
            ASSERT_TRUE(served.serve()) << what;
            // What the bus said on taking the name is read now, so that only the arrival is left to come.
            ASSERT_TRUE(served.bus->dispatch());
            auto other = SessionBus::connect();
            ASSERT_TRUE(other);
            SessionBus::CallOutcome answer;
            std::jthread caller;
            if (arrival == Arrival::call) {
                caller = std::jthread([&] { answer = other->call(servedName, path, interface, "Ping", "x", 10s); });
            } else {
                ASSERT_TRUE(other->emit(pinged, std::string("x"))) << what;
            }
            ASSERT_TRUE(served.waitForArrival()) << what;

            served.inOwnStep = true;
            EXPECT_TRUE(step.run(*served.bus)) << what;
            served.inOwnStep = false;
            EXPECT_EQ(served.handledInOwnStep, 0) << what;
            // A loop that polls the connection wakes at once for what was kept.
            EXPECT_EQ(served.bus->pollTimeout(), 0) << what;

            ASSERT_TRUE(served.bus->dispatch());
            EXPECT_EQ(served.handled, 1) << what;
            if (caller.joinable()) caller.join();
            if (arrival == Arrival::call) {
                EXPECT_TRUE(answer.answered) << what << ": " << answer.errorMessage;
                EXPECT_EQ(answer.reply, "pong") << what;
            }
        }
    }
}

// A call kept for a dispatch that never comes: the connection ends with it, lets go of what it held
// (the sanitizer build sees any of it leak or used after), and the caller is never told it was
// answered.
TEST(SessionBus, ACallKeptWhenTheConnectionEndsIsLetGo) {
    PrivateBus daemon("no-services");
    ASSERT_TRUE(daemon.up()) << "no dbus-daemon";
    const SessionBusAddress address(daemon.address());
    auto served = std::make_unique<Served>();
    ASSERT_TRUE(served->serve());
    ASSERT_TRUE(served->bus->dispatch());
    auto other = SessionBus::connect();
    ASSERT_TRUE(other);
    SessionBus::CallOutcome answer;
    std::jthread caller([&] { answer = other->call(servedName, path, interface, "Ping", "x", 60s); });
    ASSERT_TRUE(served->waitForArrival());
    ASSERT_TRUE(served->bus->emit(said));
    served.reset();
    caller.join();
    EXPECT_FALSE(answer.answered);
}

} // namespace
