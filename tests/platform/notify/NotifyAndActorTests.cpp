#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/intents/MainActor.h"
#include "platform/notify/DBusNotifyCenter.h"
#include "platform/notify/NotificationName.h"
#include "platform/notify/SessionBus.h"
#include "tests/PrivateBus.h"
#include "tests/TempDir.h"

using namespace platform::notify;
using platform::intents::MainActor;

TEST(NotificationName, MapsToASignalOfTheInterfaceBeforeTheLastDot) {
    EXPECT_EQ(busSignal("com.brisklet.metronome.widget.bpmChanged"),
              (BusSignal{"/com/brisklet/metronome/widget", "com.brisklet.metronome.widget", "bpmChanged"}));
    // D-Bus wants at least two elements in an interface name, so "a.bpmChanged" fails because "a"
    // alone is left before the last dot. Hyphens, empty elements and a leading digit are refused
    // too.
    for (const char* name : {"", "bpmChanged", "a.bpmChanged", "a..b.c", "a.b-c.d", "a.1b.c", "a.b.c.", ".a.b.c"}) {
        EXPECT_FALSE(busSignal(name)) << name;
    }
}

TEST(DBusNotifyCenter, PostingWithoutABusDoesNothing) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied before setenv runs, since changing the variable may invalidate the pointer getenv
    // returned.
    const std::string previous = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    DBusNotifyCenter center;
    center.post("com.brisklet.metronome.widget.bpmChanged");
    center.post("not a name");
    if (saved) {
        setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

// Needs a session bus: the test scripts run under dbus-run-session.
TEST(DBusNotifyCenter, APostIsHeardOnTheSessionBus) {
    auto listener = SessionBus::connect();
    if (!listener) GTEST_SKIP() << "no session bus";
    const auto signal = *busSignal("com.brisklet.metronome.test.pinged");
    std::atomic<bool> subscribed = false;
    int heard = 0;
    // A signal sent before the listener subscribes is not kept for it, so the poster waits for the
    // flag.
    std::thread poster([&] {
        while (!subscribed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DBusNotifyCenter center;
        center.post("com.brisklet.metronome.test.pinged");
        center.post("com.brisklet.metronome.test.pinged");
    });
    const bool ok = listener->listen(
        signal, [&] { subscribed = true; },
        [&](const std::optional<std::string>& argument) {
            EXPECT_FALSE(argument);
            // True after the first signal and false after the second, which ends the listening.
            return ++heard < 2;
        },
        std::chrono::seconds(10));
    poster.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(heard, 2);
}

// The session bus goes away and comes back at its address: a center that posted on the old one
// lets it go when it refuses a signal, and the next post reaches the new one.
TEST(DBusNotifyCenter, ABusThatCameBackHearsTheNextPost) {
    TempDir dir;
    const std::string address = "unix:path=" + (dir / "bus").string();
    auto bus = std::make_unique<PrivateBus>("no-services", address);
    if (!bus->up()) GTEST_SKIP() << "no dbus-daemon";
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string previous = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    const std::string name = "com.brisklet.metronome.test.again";
    DBusNotifyCenter center;
    center.post(name);
    bus->stop();
    bus = std::make_unique<PrivateBus>("no-services", address);
    ASSERT_TRUE(bus->up());
    // A flush the dead connection failed leaves the process not waiting for the bus for a while;
    // a long-running one has waited that out.
    SessionBus::forgetStall();
    auto listener = SessionBus::connect();
    ASSERT_TRUE(listener);
    std::atomic<bool> subscribed = false;
    std::thread poster([&] {
        while (!subscribed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The first post may be the one the old connection refuses.
        for (int i = 0; i < 2; ++i) {
            center.post(name);
            SessionBus::forgetStall();
        }
    });
    const bool heard = listener->listen(
        *busSignal(name), [&] { subscribed = true; }, [](const std::optional<std::string>&) { return false; },
        std::chrono::seconds(5));
    poster.join();
    EXPECT_TRUE(heard);
    if (saved) {
        setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

TEST(MainActor, RunsJobsOnItsOwnThreadAndWaits) {
    MainActor actor;
    EXPECT_FALSE(actor.isCurrent());
    EXPECT_EQ(actor.jobsRun(), 0u);
    bool onActor = false;
    std::thread::id ranOn;
    actor.run([&] {
        onActor = actor.isCurrent();
        ranOn = std::this_thread::get_id();
        // A job that runs another runs it in place rather than waiting on itself.
        actor.run([&] { EXPECT_EQ(std::this_thread::get_id(), ranOn); });
    });
    EXPECT_TRUE(onActor);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // The nested run happened inside the first job and is not counted.
    EXPECT_EQ(actor.jobsRun(), 1u);
    EXPECT_THROW(actor.run([] { throw std::runtime_error("step failed"); }), std::runtime_error);
    actor.run([] {});
    // The job that threw counts as well: 1 + 1 + 1.
    EXPECT_EQ(actor.jobsRun(), 3u);
}
