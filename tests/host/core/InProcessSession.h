#pragma once

// A host session in the test's own process, over a store of its own written as the app writes it,
// recording its events; on a virtual clock from `start` unless given a clock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "host/core/HostEnvironment.h"
#include "host/core/HostSession.h"
#include "platform/store/SQLiteUserDefaults.h"
#include "tests/TempDir.h"
#include "tests/host/core/InProcessEnvironment.h"

class InProcessSession {
public:
    explicit InProcessSession(platform::foundation::Date start, host::HostSession::Settings settings = {},
                              std::unique_ptr<host::SessionClock> clock = nullptr)
        : start_(start) {
        if (!clock) clock = host::SessionClock::makeVirtual(start);
        clock_ = clock.get();
        environment_ = environmentIn(dir_.path(), std::move(clock));
        session = std::make_unique<host::HostSession>(environment_->services(), environment_->widgetCenter(), *clock_,
                                                      settings, [this](const host::SessionEvent& e) {
                                                          events.push_back(e);
                                                          if (hears) hears(e);
                                                      });
    }
    // The session goes before the environment it runs in.
    ~InProcessSession() { session.reset(); }
    InProcessSession(const InProcessSession&) = delete;
    InProcessSession& operator=(const InProcessSession&) = delete;

    // What the app writes to this session's store, as it writes it at `start`: through a connection
    // of its own, with the extension's store types. (No reloads are asked for: the session does not
    // listen on the bus.)
    void onboardingDone() { ASSERT_TRUE(appSuite().set(metronome::StoreKeys::onboardingCompleted, true)); }
    // The sample snapshot, its three presets with it, at `bpm`, playing or stopped.
    void publish(std::int64_t bpm, bool playing = true) {
        auto snapshot = metronome::MetronomeWidgetSnapshot::sample(platform::foundation::FixedClock(start_));
        snapshot.bpm = bpm;
        snapshot.isPlaying = playing;
        snapshot.updatedAt = start_;
        auto suite = appSuite();
        ASSERT_TRUE(metronome::MetronomeWidgetStore(suite).writeSnapshot(snapshot));
    }
    // A practice run starts: its start and a first heartbeat, together.
    void startPractice() {
        ASSERT_TRUE(appSuite().transaction([this](platform::store::UserDefaults::Transaction& t) {
            t.set(metronome::StoreKeys::practiceLiveStartedAt, start_.timeIntervalSince1970());
            t.set(metronome::StoreKeys::practiceLiveHeartbeatAt, start_.timeIntervalSince1970());
        }));
    }
    void heartbeat(platform::foundation::Date at) {
        ASSERT_TRUE(appSuite().set(metronome::StoreKeys::practiceLiveHeartbeatAt, at.timeIntervalSince1970()));
    }

    template <class Event>
    std::vector<Event> of(std::string_view kind, platform::widgetkit::WidgetFamily family) const {
        std::vector<Event> found;
        for (const auto& e : events) {
            const auto* widget = host::eventWidget(e);
            const auto* event = std::get_if<Event>(&e);
            if (event != nullptr && widget->kind == kind && widget->family == family) found.push_back(*event);
        }
        return found;
    }

    platform::foundation::Date now() const { return clock_->now(); }
    // The folder of the store, where other files of the test's world may go too.
    const std::filesystem::path& dir() const { return dir_.path(); }

    std::unique_ptr<host::HostSession> session;
    std::vector<host::SessionEvent> events;
    // Also hears each event, after it is recorded.
    std::function<void(const host::SessionEvent&)> hears;

private:
    platform::store::SQLiteUserDefaults appSuite() const {
        return platform::store::SQLiteUserDefaults(
            platform::store::suiteFile(dir_.path(), std::string(metronome::appGroupSuiteName)));
    }

    platform::foundation::Date start_;
    TempDir dir_;
    host::SessionClock* clock_ = nullptr;
    std::unique_ptr<host::HostEnvironment> environment_;
};
