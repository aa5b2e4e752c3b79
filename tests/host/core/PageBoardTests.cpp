// The board of what a live page shows, in the test's own process: which picture a request is
// answered with (kept, drawn anew, held by a tap, or the change from the one the page shows), the
// versions the session's events bump, and the state the page lists.

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "host/core/PageBoard.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/Json.h"
#include "platform/ui/HitTest.h"
#include "tests/TempDir.h"
#include "tests/host/core/InProcessSession.h"

// Named: the host tests are compiled together, and their helpers' names would meet.
namespace page_board {

using platform::foundation::Date;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

const Date start = *Date::parse("2026-12-14T09:00:00Z");
const host::WidgetTarget smallControl{"MetronomeControlWidget", WidgetFamily::systemSmall};
const host::WidgetTarget circularLockScreen{"MetronomeLockScreenWidget", WidgetFamily::accessoryCircular};

Json fieldsOf(const host::WidgetTarget& widget) {
    return Json::object({{"kind", widget.kind}, {"family", std::string(platform::widgetkit::name(widget.family))}});
}
const Json lockScreenActivity = Json::object({{"kind", "LiveActivity"}, {"presentation", "lockScreen"}});

// A request as the page's front decodes it: looked at on the page's default device unless it
// names another.
host::DrawRequest pageRequest(const Json& fields, bool tap = false) {
    host::RequestRules rules;
    rules.tap = tap;
    rules.device = &host::defaultDevice();
    return host::decodeRequest(host::JsonFields(fields), rules);
}

host::PictureQuery asked(const Json& fields, std::optional<std::uint64_t> version = std::nullopt,
                         std::optional<std::uint64_t> from = std::nullopt) {
    return {pageRequest(fields), version, from, false};
}

// The Live Activity's content: playing with its daily total's timer running, or paused.
Json activityState(bool running) {
    metronome::ContentState state;
    state.bpm = 128;
    state.isPlaying = running;
    state.timeSignatureTop = 4;
    state.timeSignatureBottom = 4;
    state.accents = {metronome::LiveActivityAccentKind::hardDownbeat, metronome::LiveActivityAccentKind::beat,
                     metronome::LiveActivityAccentKind::beat, metronome::LiveActivityAccentKind::beat};
    if (running) state.dailyTotalStart = start.addingTimeInterval(-60);
    state.dailyTotalFrozenSeconds = 60;
    return state;
}

// A page's board over a session of its own store (onboarding done), the session's events noted in
// the page's versions as the front notes them, and the system's Live Activities the session keeps.
class Page {
public:
    Page() {
        world.hears = [this](const host::SessionEvent& e) { versions.note(e); };
        world.onboardingDone();
        world.session->keepActivities(activitiesRead);
    }

    void place(const host::WidgetTarget& widget) {
        world.session->place(*host::findWidget(widget.kind), widget.family);
    }
    // Starts a Live Activity as the app does, and lets the session see it.
    std::string startActivity(bool running) {
        const auto record =
            activities.start(Json::object({{"sessionID", "S1"}}), activityState(running), std::nullopt, world.now());
        EXPECT_TRUE(record);
        world.session->refreshActivities();
        return record ? record->id : std::string();
    }
    // Lets the session do what is due in the next second.
    void passASecond() { world.session->runUntil(world.now() + 1); }

    // Declared before the session, which notes into them and reads them to its end.
    host::PageVersions versions;
    TempDir activityDir;
    platform::activitykit::ActivityStore activities{activityDir / "activities.sqlite", true};
    platform::activitykit::ActivityStore activitiesRead{activityDir / "activities.sqlite", false};
    InProcessSession world{start};
    host::PageBoard board{*world.session, versions};
};

// A picture asked for again is the one drawn before, encoded once: every answer that sends it
// shares its one buffer, so that a thousand clients slow to read it hold one copy between them.
TEST(PageBoard, APictureAskedForAgainIsOneBufferSharedByItsAnswers) {
    Page p;
    p.world.publish(120, false);
    p.place({"MetronomeControlWidget", WidgetFamily::systemMedium});
    p.world.session->start();
    const auto query = asked(Json::object({{"kind", "MetronomeControlWidget"}, {"family", "systemMedium"}}));
    const auto first = p.board.picture(query);
    ASSERT_TRUE(first.png);
    EXPECT_EQ(first.png->substr(1, 3), "PNG");
    EXPECT_FALSE(first.animation);
    for (int i = 0; i < 3; ++i) {
        const auto again = p.board.picture(query);
        EXPECT_EQ(again.serial, first.serial);
        EXPECT_EQ(again.png.get(), first.png.get());
    }
}

// A widget's events concern it in its family alone; the Live Activity's (its changes, taps and
// the URLs they open) concern every presentation of it, and no widget.
TEST(PageBoard, EachEventBumpsTheVersionOfWhatItConcerns) {
    using namespace host::events;
    const host::ActivityTarget shownActivity{host::ActivityPresentationKind::lockScreen, "A1"};
    const host::WidgetTarget mediumControl{"MetronomeControlWidget", WidgetFamily::systemMedium};
    const struct {
        const char* what;
        host::SessionEvent event;
        bool aboutTheWidget;
    } cases[] = {
        {"a request", Requested{start, smallControl, host::RequestReason::placed, std::nullopt, 1}, true},
        {"a new entry", Shown{start, smallControl, 1, start + 60}, true},
        {"a request deferred", Deferred{start, smallControl, start + 60}, true},
        {"a provider's failure", Failed{start, smallControl, "failed"}, true},
        {"a tap on the widget", Tapped{start, smallControl, {1, 1}, {}, std::nullopt}, true},
        {"a tap on the activity", Tapped{start, shownActivity, {1, 1}, {}, std::nullopt}, false},
        {"a URL the activity opened", Opened{start, shownActivity, "metronome://live-activity"}, false},
        {"the activity's change", ActivityChanged{start, "A1", ActivityChange::updated}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::PageVersions versions;
        versions.note(c.event);
        versions.note(c.event);
        EXPECT_EQ(versions.widget(smallControl.kind, smallControl.family), c.aboutTheWidget ? 2u : 0u);
        EXPECT_EQ(versions.widget(mediumControl.kind, mediumControl.family), 0u);
        EXPECT_EQ(versions.activity(), c.aboutTheWidget ? 0u : 2u);
        EXPECT_EQ(versions.of(c.event), 2u);
        EXPECT_EQ(versions.of(host::Target(host::ActivityTarget{host::ActivityPresentationKind::compact, {}})),
                  versions.activity());
        EXPECT_EQ(versions.of(host::Target(smallControl)), versions.widget(smallControl.kind, smallControl.family));
    }
}

// A picture without a running timer is kept until an event about it: what others do, or time
// alone, does not draw it again. The activity's change is seen in the state too.
TEST(PageBoard, APictureIsKeptUntilAnEventAboutItBumpsItsVersion) {
    const struct {
        const char* what;
        Json picture;
        std::function<void(Page&, const std::string& activity)> change;
        bool drawnAnew;
    } cases[] = {
        {"the control, after the lock screen widget's reload", fieldsOf(smallControl),
         [](Page& p, const std::string&) { p.world.session->reloadKind(circularLockScreen.kind); }, false},
        {"the control, after its own reload", fieldsOf(smallControl),
         [](Page& p, const std::string&) { p.world.session->reloadKind(smallControl.kind); }, true},
        {"the activity, after the control's reload", lockScreenActivity,
         [](Page& p, const std::string&) { p.world.session->reloadKind(smallControl.kind); }, false},
        {"the activity, after its update", lockScreenActivity,
         [](Page& p, const std::string& activity) {
             EXPECT_EQ(p.activities.update(activity, activityState(false), std::nullopt, p.world.now()),
                       platform::activitykit::ActivityStore::Outcome::done);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        p.world.publish(120, false);
        p.place(smallControl);
        p.place(circularLockScreen);
        p.world.session->start();
        const std::string activity = p.startActivity(false);
        const auto activityVersion = p.versions.activity();
        const auto before = p.board.picture(asked(c.picture));
        p.passASecond();
        EXPECT_EQ(p.board.picture(asked(c.picture)).serial, before.serial) << "time alone changes nothing";
        c.change(p, activity);
        p.passASecond();
        const auto after = p.board.picture(asked(c.picture));
        EXPECT_EQ(after.serial != before.serial, c.drawnAnew);

        const auto state = p.board.state("");
        EXPECT_EQ(state.activityVersion, p.versions.activity());
        ASSERT_EQ(state.activities.size(), 1u);
        EXPECT_EQ(state.activities[0].version, p.versions.activity());
        EXPECT_EQ(p.versions.activity() > activityVersion, c.picture == lockScreenActivity && c.drawnAnew);
    }
}

// A running timer changes the picture every second by itself: it is drawn anew each time asked,
// and a paused one is kept.
TEST(PageBoard, ARunningTimersPictureIsDrawnAnewEachTime) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "paused");
        Page p;
        p.world.session->start();
        p.startActivity(running);
        const auto first = p.board.picture(asked(lockScreenActivity));
        const auto second = p.board.picture(asked(lockScreenActivity));
        EXPECT_EQ(first.runningTimer, running);
        EXPECT_EQ(second.serial != first.serial, running);
    }
}

// A tapped toggle shows flipped and pending from the tap on: the page asking for the tap's version
// gets the picture the tap left even once the reload the tap caused has come; asking for the
// version after it, it gets the widget as it is now.
TEST(PageBoard, ATapsPictureIsHeldAtItsVersionAndReleasedByTheNext) {
    Page p;
    p.world.publish(120);
    p.world.heartbeat(start);
    p.place(smallControl);
    p.world.session->start();
    Json tapped = fieldsOf(smallControl);
    tapped["at"] = Json::array({79, 110});
    const auto request = pageRequest(tapped, true);
    const auto under =
        platform::ui::hitTest(p.world.session->draw(smallControl, request.drawing).tree(), *request.point);
    ASSERT_TRUE(under && under->kind == platform::ui::TapAction::Kind::toggle) << "the tap lands on the toggle";

    std::optional<host::PageTap> answered;
    const auto held = p.board.tap(request, [&](const host::PageTap& tap) { answered = tap; });
    EXPECT_FALSE(held) << "answered at once: nothing said held meanwhile";
    ASSERT_TRUE(answered);
    const auto version = answered->version;
    EXPECT_EQ(version, p.versions.widget(smallControl.kind, smallControl.family));
    ASSERT_TRUE(answered->event.tap.action);
    EXPECT_EQ(answered->event.tap.action->toggledOn, false);

    const auto left = p.board.picture(asked(fieldsOf(smallControl), version));
    EXPECT_TRUE(left.pending);
    const auto state = p.board.state("");
    ASSERT_EQ(state.widgets.size(), 1u);
    EXPECT_TRUE(state.widgets[0].pending);
    EXPECT_EQ(state.widgets[0].version, version);

    p.passASecond();
    const auto now = p.versions.widget(smallControl.kind, smallControl.family);
    ASSERT_GT(now, version) << "the tap's reload came";
    const auto stillAsked = p.board.picture(asked(fieldsOf(smallControl), version));
    EXPECT_EQ(stillAsked.serial, left.serial);
    EXPECT_TRUE(stillAsked.pending);
    for (const auto& asking : {std::optional<std::uint64_t>(now), std::optional<std::uint64_t>()}) {
        const auto current = p.board.picture(asked(fieldsOf(smallControl), asking));
        EXPECT_NE(current.serial, left.serial);
        EXPECT_FALSE(current.pending);
    }
}

// An intent handed to the app: the picture the tap left is held, and said so, before the app
// answers; the tap's answer comes once it has, at the version of that picture.
TEST(PageBoard, ATapHandedToTheAppIsHeldUntilTheAppAnswers) {
    Page p;
    p.world.publish(120);
    p.world.heartbeat(start);
    p.place(smallControl);
    std::function<void(host::AppHandOver)> appAnswers;
    p.world.session->handToApp = [&](const platform::ui::IntentAction&, std::function<void(host::AppHandOver)> done) {
        appAnswers = std::move(done);
    };
    p.world.session->start();
    Json tapped = fieldsOf(smallControl);
    tapped["at"] = Json::array({79, 110});

    std::optional<host::PageTap> answered;
    const auto held = p.board.tap(pageRequest(tapped, true), [&](const host::PageTap& tap) { answered = tap; });
    ASSERT_TRUE(held);
    ASSERT_TRUE(appAnswers) << "the intent went to the app";
    EXPECT_FALSE(answered);
    EXPECT_EQ(held->widget, smallControl);
    EXPECT_EQ(held->at, start);
    const auto left = p.board.picture(asked(fieldsOf(smallControl), held->version));
    EXPECT_TRUE(left.pending);

    appAnswers(host::AppHandOver{true, {}, std::nullopt});
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->version, held->version);
    ASSERT_TRUE(answered->event.handedToApp);
    EXPECT_TRUE(answered->event.handedToApp->handed);
    EXPECT_EQ(p.board.picture(asked(fieldsOf(smallControl), held->version)).serial, left.serial);
}

// A new picture animates from the one the page shows only when that one is of the same view (the
// same request but for its moment) and looks otherwise.
TEST(PageBoard, AChangeAnimatesOnlyFromAPictureOfTheSameViewThatLooksOtherwise) {
    Page p;
    p.world.publish(120, false);
    p.place(smallControl);
    p.world.session->start();
    const auto at120 = p.board.picture(asked(fieldsOf(smallControl)));
    Json accented = fieldsOf(smallControl);
    accented["mode"] = "accented";
    const auto otherView = p.board.picture(asked(accented));
    p.world.publish(121, false);
    p.world.session->reloadKind(smallControl.kind);
    p.passASecond();
    const auto at121 = p.board.picture(asked(fieldsOf(smallControl)));
    ASSERT_NE(at121.serial, at120.serial);

    const struct {
        const char* what;
        std::optional<std::uint64_t> from;
        bool animates;
    } cases[] = {
        {"from the picture before, which looks otherwise", at120.serial, true},
        {"from itself", at121.serial, false},
        {"from a picture of another view", otherView.serial, false},
        {"from a picture never drawn", 999999, false},
        {"from none", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = p.board.picture(asked(fieldsOf(smallControl), std::nullopt, c.from));
        EXPECT_EQ(answer.serial, at121.serial);
        EXPECT_EQ(answer.animation != nullptr, c.animates);
        if (answer.animation) {
            EXPECT_NE(answer.animation->find("acTL"), std::string::npos) << "an animated PNG";
        } else {
            EXPECT_TRUE(answer.png);
        }
    }

    // Its next version, drawn anew, looks as this one does: nothing to animate.
    p.world.session->reloadKind(smallControl.kind);
    p.passASecond();
    const auto again = p.board.picture(asked(fieldsOf(smallControl), std::nullopt, at121.serial));
    EXPECT_NE(again.serial, at121.serial);
    EXPECT_FALSE(again.animation);
}

// The control widget under another kind, whose every entry marks itself privacy-sensitive,
// counting the views it makes (one each time it is drawn).
host::HostedWidget privateControl(const std::shared_ptr<int>& views) {
    host::HostedWidget widget = *host::findWidget("MetronomeControlWidget");
    widget.configuration.kind = "PrivateControl";
    widget.request = [request = widget.request, views](const metronome::Services& services,
                                                       platform::widgetkit::TimelineRequest asked,
                                                       const platform::widgetkit::TimelineProviderContext& context) {
        auto timeline = request(services, asked, context);
        timeline.view = [view = timeline.view, views](std::size_t index, const metronome::Services& with,
                                                      const platform::ui::Environment& environment) {
            ++*views;
            return view(index, with, environment).privacySensitive(true);
        };
        return timeline;
    };
    return widget;
}

// Whether redacting changes anything is learned when the board is warmed, which draws every
// widget once; reading the state draws nothing.
TEST(PageBoard, TheStateSaysWhatWarmingLearnedAndReadingItDrawsNothing) {
    for (const bool withPrivate : {false, true}) {
        SCOPED_TRACE(withPrivate ? "a widget marks its content private" : "the control alone");
        auto views = std::make_shared<int>(0);
        const auto marking = privateControl(views);
        Page p;
        p.world.publish(120, false);
        p.place(smallControl);
        if (withPrivate) p.world.session->place(marking, WidgetFamily::systemSmall);
        p.world.session->start();
        EXPECT_FALSE(p.board.state("").marksPrivate) << "not learned yet";
        EXPECT_EQ(*views, 0);
        p.board.warm();
        EXPECT_EQ(*views, withPrivate ? 1 : 0);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(p.board.state("").marksPrivate, withPrivate);
        EXPECT_EQ(*views, withPrivate ? 1 : 0) << "the state drew a widget";
    }
}

} // namespace page_board
