// The host session on a virtual clock: timelines honoured over time, reloads, the budget, taps.

#include <algorithm>

#include <gtest/gtest.h>

#include "MetronomeWidgets/SharedState/Services.h"
#include "host/core/HostSession.h"
#include "platform/foundation/Error.h"
#include "tests/host/core/InProcessSession.h"

namespace {

using host::RequestReason;
using host::SessionEvent;
using platform::foundation::Date;
using platform::widgetkit::WidgetFamily;

const Date start = *Date::parse("2026-12-14T09:00:00Z");

// A widget whose provider always asks again a minute later.
host::HostedWidget everyMinute() {
    host::HostedWidget widget = *host::findWidget("MetronomeControlWidget");
    widget.configuration.kind = "EveryMinute";
    widget.request = [](const metronome::Services& services, auto, auto) {
        host::HostedTimeline timeline;
        timeline.dates = {services.clock.now()};
        timeline.policy = platform::widgetkit::TimelineReloadPolicy::after(services.clock.now() + 60);
        return timeline;
    };
    return widget;
}

TEST(HostSession, ADayOfTimelinesFollowsEachWidgetsPolicy) {
    InProcessSession s(start);
    s.onboardingDone();
    s.publish(120);
    s.startPractice();
    s.session->placeAll();
    s.session->start();
    s.session->runUntil(start + 24 * 60 * 60);

    // The control and lock screen ask again 90 s after the heartbeat, find the metronome stale
    // and then wait for a reload that never comes; the presets widget the same.
    for (const auto& [kind, family] : {std::pair{"MetronomeControlWidget", WidgetFamily::systemSmall},
                                       std::pair{"MetronomeLockScreenWidget", WidgetFamily::accessoryCircular},
                                       std::pair{"MetronomePresetsWidget", WidgetFamily::systemLarge}}) {
        const auto requests = s.of<host::events::Requested>(kind, family);
        ASSERT_EQ(requests.size(), 2u) << kind;
        EXPECT_EQ(requests[0].reason, RequestReason::placed);
        EXPECT_EQ(requests[0].policy->kind(), platform::widgetkit::TimelineReloadPolicy::Kind::after);
        EXPECT_EQ(requests[1].reason, RequestReason::policy);
        EXPECT_EQ(requests[1].at, start + 90) << kind;
        EXPECT_EQ(requests[1].policy->kind(), platform::widgetkit::TimelineReloadPolicy::Kind::never);
    }

    // The practice widget shows a new entry every minute of the run, each at its minute, asks
    // again at the end of its timeline, and rolls over at midnight.
    const auto shows = s.of<host::events::Shown>("MetronomePracticeWidget", WidgetFamily::systemSmall);
    for (int minute = 1; minute <= 10; ++minute) {
        const Date at = start + 60.0 * minute;
        EXPECT_TRUE(std::any_of(shows.begin(), shows.end(), [&](const auto& e) { return e.at == at && e.date == at; }))
            << "minute " << minute;
    }
    const Date midnight = *Date::parse("2026-12-15T00:00:00Z");
    EXPECT_TRUE(std::any_of(shows.begin(), shows.end(), [&](const auto& e) { return e.at == midnight; }));
    for (const auto& e : s.of<host::events::Requested>("MetronomePracticeWidget", WidgetFamily::systemSmall)) {
        EXPECT_NE(e.reason, RequestReason::budget);
    }
    // Time never runs backwards in the stream.
    EXPECT_TRUE(std::is_sorted(s.events.begin(), s.events.end(), [](const SessionEvent& a, const SessionEvent& b) {
        return host::eventAt(a) < host::eventAt(b);
    }));
}

TEST(HostSession, TheBudgetHoldsBackPolicyRequestsButNotReloads) {
    host::HostSession::Settings settings;
    settings.budget = 3;
    InProcessSession s(start, settings);
    const auto widget = everyMinute();
    s.session->place(widget, WidgetFamily::systemSmall);
    s.session->start();
    s.session->runUntil(start + 5 * 60);

    const auto requests = s.of<host::events::Requested>("EveryMinute", WidgetFamily::systemSmall);
    ASSERT_EQ(requests.size(), 4u); // placed, then three by policy
    EXPECT_EQ(requests[3].at, start + 180);
    const auto deferred = s.of<host::events::Deferred>("EveryMinute", WidgetFamily::systemSmall);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0].at, start + 240);
    // Until the first policy request of the day leaves the window.
    EXPECT_EQ(deferred[0].until, start + 60 + 24 * 60 * 60);

    // A reload asked for by the app is made at once, free of the budget.
    s.session->reloadKind("EveryMinute");
    s.session->runUntil(s.now() + 1);
    const auto afterReload = s.of<host::events::Requested>("EveryMinute", WidgetFamily::systemSmall);
    ASSERT_EQ(afterReload.size(), 5u);
    EXPECT_EQ(afterReload[4].reason, RequestReason::reload);

    // The held-back request is made when the budget allows it.
    s.session->runUntil(start + 60 + 24 * 60 * 60);
    const auto last = s.of<host::events::Requested>("EveryMinute", WidgetFamily::systemSmall).back();
    EXPECT_EQ(last.reason, RequestReason::budget);
    EXPECT_EQ(last.at, start + 60 + 24 * 60 * 60);
}

TEST(HostSession, ABurstOfReloadsIsOneRequestLater) {
    InProcessSession s(start);
    const auto widget = everyMinute();
    s.session->place(widget, WidgetFamily::systemSmall);
    s.session->place(widget, WidgetFamily::systemSmall); // placed once
    s.session->start();
    s.events.clear();
    for (int i = 0; i < 5; ++i) s.session->reloadKind("EveryMinute");
    s.session->reloadKind("NoSuchKind");
    EXPECT_TRUE(s.events.empty()) << "reloads are carried out later, not at once";
    s.session->runUntil(s.now() + 1);
    const auto requests = s.of<host::events::Requested>("EveryMinute", WidgetFamily::systemSmall);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].reason, RequestReason::reload);
    EXPECT_EQ(requests[0].at, start + 0.25);
}

// The toggle of a laid-out widget, and whether it shows on.
std::optional<bool> toggleState(const platform::ui::FrameNode& node) {
    if (const auto* toggle = node.content<platform::ui::node::Toggle>()) return toggle->isOn;
    for (const auto& child : node.children) {
        if (auto state = toggleState(child)) return state;
    }
    return std::nullopt;
}

TEST(HostSession, ATappedToggleShowsFlippedAndPendingUntilItsReload) {
    InProcessSession s(start);
    s.onboardingDone();
    s.publish(120);
    s.heartbeat(start);
    s.session->place(*host::findWidget("MetronomeControlWidget"), WidgetFamily::systemSmall);
    std::vector<std::string> opened;
    s.session->openURL = [&](const std::string& url) { opened.push_back(url); };
    s.session->start();

    host::RenderOptions options;
    options.locale = "en";
    EXPECT_EQ(
        toggleState(
            s.session->draw(host::WidgetTarget{"MetronomeControlWidget", WidgetFamily::systemSmall}, options).tree()),
        true);
    const auto tap =
        s.session->tap(host::WidgetTarget{"MetronomeControlWidget", WidgetFamily::systemSmall}, {79, 110}, options);
    ASSERT_TRUE(tap.tap.action);
    EXPECT_EQ(tap.tap.action->kind, platform::ui::TapAction::Kind::toggle);
    EXPECT_EQ(tap.tap.action->toggledOn, false);
    const auto* placed = s.session->find("MetronomeControlWidget", WidgetFamily::systemSmall);
    EXPECT_TRUE(placed->pending);

    // Flipped at once, in the tree and for the next tap.
    const auto flipped =
        s.session->draw(host::WidgetTarget{"MetronomeControlWidget", WidgetFamily::systemSmall}, options);
    EXPECT_EQ(toggleState(flipped.tree()), false);
    EXPECT_EQ(platform::ui::hitTest(flipped.tree(), {79, 110})->toggledOn, true);

    // The reload the intent caused replaces it: the app has not acted, so it plays on.
    s.session->runUntil(s.now() + 1);
    const auto requests = s.of<host::events::Requested>("MetronomeControlWidget", WidgetFamily::systemSmall);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].reason, RequestReason::intent);
    EXPECT_FALSE(placed->pending);
    EXPECT_EQ(
        toggleState(
            s.session->draw(host::WidgetTarget{"MetronomeControlWidget", WidgetFamily::systemSmall}, options).tree()),
        true);

    // Outside the toggle the widget URL opens the app, reported and handed on.
    s.session->tap(host::WidgetTarget{"MetronomeControlWidget", WidgetFamily::systemSmall}, {5, 5}, options);
    const auto opens = s.of<host::events::Opened>("MetronomeControlWidget", WidgetFamily::systemSmall);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].url, "metronome://main?subplace=widget_homescreen_simple_play_small");
    EXPECT_EQ(opened, std::vector<std::string>{opens[0].url});

    EXPECT_THROW(s.session->tap(host::WidgetTarget{"MetronomePresetsWidget", WidgetFamily::systemMedium}, {1, 1}),
                 platform::foundation::Error);
}

} // namespace

namespace {

// Real time as the test tells it: the monotonic clock and the wall clock pass together, and the
// wall clock alone can be set anew, as on a machine whose time is set while it runs.
class SteppingClock final : public host::SessionClock {
public:
    explicit SteppingClock(Date from) : wall_(from), monotonic_(from) {}
    Date now() const override { return wall_; }
    bool isVirtual() const override { return false; }
    void moveTo(Date) override {}
    Date monotonic() const override { return monotonic_; }
    void pass(double seconds) {
        wall_ = wall_ + seconds;
        monotonic_ = monotonic_ + seconds;
    }
    void step(double seconds) { wall_ = wall_ + seconds; }

private:
    Date wall_, monotonic_;
};

// A killed app's control widget, its last heartbeat at `start`, goes stopped 90 s after it, as the
// time passes: also when the wall clock was set two hours back meanwhile (the app noticed and wrote
// one heartbeat at the new time before it was killed). Its request was owed after a length of
// time, and is made then; the events carry the wall clock's moments.
TEST(HostSession, AWallClockSetBackHoldsNoRequestBack) {
    for (const double step : {0.0, -7200.0}) {
        SCOPED_TRACE(step);
        auto owned = std::make_unique<SteppingClock>(start + 10);
        SteppingClock& clock = *owned;
        InProcessSession s(start, {}, std::move(owned));
        s.onboardingDone();
        s.publish(120);
        s.heartbeat(start);
        s.session->place(*host::findWidget("MetronomeControlWidget"), WidgetFamily::systemSmall);
        s.session->start();
        host::RenderOptions options;
        options.locale = "en";
        const auto playing = [&] {
            return toggleState(
                s.session->draw(host::WidgetTarget{"MetronomeControlWidget", WidgetFamily::systemSmall}, options)
                    .tree());
        };
        // Second by second, as a session in real time wakes.
        const auto passUntil = [&](double sinceHeartbeat) {
            while (clock.monotonic() < start + sinceHeartbeat) {
                clock.pass(1);
                s.session->runUntil(clock.monotonic());
            }
        };
        passUntil(30);
        if (step != 0) {
            clock.step(step);
            s.heartbeat(clock.now());
        }
        passUntil(60);
        EXPECT_EQ(playing(), true);
        passUntil(150);
        EXPECT_EQ(playing(), false);
        const auto requests = s.of<host::events::Requested>("MetronomeControlWidget", WidgetFamily::systemSmall);
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[1].reason, RequestReason::policy);
        EXPECT_EQ(requests[1].at, start + 90 + step) << "at the wall clock's moment";
        EXPECT_EQ(requests.back().policy->kind(), platform::widgetkit::TimelineReloadPolicy::Kind::never);
    }
}

} // namespace
