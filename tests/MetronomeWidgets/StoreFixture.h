#pragma once

#include <gtest/gtest.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/store/MemoryUserDefaults.h"
#include "tests/TempDir.h"

// An app-group suite in memory, a fresh folder for files a test writes, a fixed clock at
// 2026-01-01T00:00:00Z, recording notify and widget centers, and the services the extension sees.
class StoreFixture : public ::testing::Test {
protected:
    static constexpr double nowReference = 788918400; // 2026-01-01T00:00:00Z

    TempDir dir;
    platform::foundation::FixedClock clock{platform::foundation::Date(nowReference)};
    platform::store::MemoryUserDefaults suite;
    platform::notify::RecordingNotifyCenter notifyCenter;
    platform::widgetkit::RecordingWidgetCenter widgetCenter;
    platform::intents::MainActor mainActor;
    platform::foundation::FixedCalendarSource calendars{*platform::foundation::Calendar::make("UTC", "en_US")};
    metronome::Services services{clock, suite, notifyCenter, widgetCenter, mainActor, calendars};
    metronome::MetronomeWidgetStore store{suite};

    platform::foundation::Date now() const { return clock.now(); }
    void plant(std::string_view key, const platform::store::Value& value) { ASSERT_TRUE(suite.set(key, value)); }
    void plantText(std::string_view key, std::string_view text) {
        plant(key, platform::foundation::dataFromString(text));
    }
};
