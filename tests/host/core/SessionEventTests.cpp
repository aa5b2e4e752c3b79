// A session's events, one type per kind, each as the line of the event stream that `run` prints
// and the page receives: the lines are the wire, written out here as they go out.

#include <gtest/gtest.h>

#include "host/core/SessionEvent.h"
#include "platform/foundation/Json.h"

namespace {

using namespace host::events;
using platform::foundation::Date;
using platform::widgetkit::WidgetFamily;

// Dereferenced without a check while the file's constants are initialised, so the text must stay
// one that `Date::parse` accepts. It falls on a whole second, hence the `.000Z` in the expected
// lines, and the offsets in the cases count from it: `moment + 60` prints as 09:01:00 and `moment
// + 3600` as 10:00:00.
const Date moment = *Date::parse("2026-12-14T09:00:00Z");
// The one widget target of the table: its kind and family are spelled out in the expected lines,
// so a change here must be made there too.
const host::WidgetTarget controlWidget{"MetronomeControlWidget", WidgetFamily::systemMedium};

// A tap that found only the widget's URL (or the activity's).
host::TapResult opening(const std::string& url) {
    platform::ui::TapAction action;
    action.kind = platform::ui::TapAction::Kind::widgetURL;
    action.url = platform::foundation::URL(url);
    // The second member stays empty. With the action set, a line ends in `"action":"widgetURL"`
    // and the URL; a case that passes `{}` for the whole result has no action and ends in
    // `"action":null`.
    return {action, {}};
}

TEST(SessionEvent, EachKindIsItsLine) {
    // A fragment without a comma at either end: the lines that splice it in supply the commas
    // around it.
    const std::string lockScreen = R"("kind":")" + host::liveActivityKind() + R"(","presentation":"lockScreen")";
    const host::ActivityTarget shownActivity{host::ActivityPresentationKind::lockScreen, "A1"};
    const struct {
        host::SessionEvent event;
        std::string line;
        // Whether `eventWidget` must find a widget in the event: false for both events on an
        // activity target and for `ActivityChanged`, which carries only an activity's id.
        bool aboutTheWidget;
    } cases[] = {
        {Requested{moment, controlWidget, host::RequestReason::intent,
                   platform::widgetkit::TimelineReloadPolicy::never(), 1},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"request","kind":"MetronomeControlWidget","family":"systemMedium",)"
         R"("reason":"intent","policy":{"type":"never"},"entries":1})",
         true},
        {Requested{moment, controlWidget, host::RequestReason::placed, std::nullopt, 0},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"request","kind":"MetronomeControlWidget","family":"systemMedium",)"
         R"("reason":"placed","policy":null,"entries":0})",
         true},
        {Shown{moment, controlWidget, 2, moment + 60},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"show","kind":"MetronomeControlWidget","family":"systemMedium",)"
         R"("entry":2,"date":"2026-12-14T09:01:00.000Z"})",
         true},
        {Deferred{moment, controlWidget, moment + 3600},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"deferred","kind":"MetronomeControlWidget","family":"systemMedium",)"
         R"("until":"2026-12-14T10:00:00.000Z","reason":"budget"})",
         true},
        {Tapped{moment, controlWidget, {300, 60}, opening("metronome://main"), std::nullopt},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"tap","kind":"MetronomeControlWidget","family":"systemMedium",)"
         R"("point":[300.0,60.0],"action":"widgetURL","url":"metronome://main"})",
         true},
        {Tapped{moment, controlWidget, {1, 2}, {}, host::AppHandOver{false, "no app runs", std::nullopt}},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"tap","kind":"MetronomeControlWidget","family":"systemMedium",)"
         R"("point":[1.0,2.0],"handedToApp":false,"error":"no app runs","action":null})",
         true},
        {Tapped{moment, shownActivity, {330, 60}, opening("metronome://live-activity"), std::nullopt},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"tap",)" + lockScreen +
             R"(,"point":[330.0,60.0],"id":"A1","action":"widgetURL","url":"metronome://live-activity"})",
         false},
        // The URL a tap opened says where it was tapped, not which activity showed there.
        {Opened{moment, shownActivity, "metronome://live-activity"},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"open",)" + lockScreen + R"(,"url":"metronome://live-activity"})",
         false},
        {Failed{moment, controlWidget, "the store does not read"},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"error","kind":"MetronomeControlWidget","family":"systemMedium",)"
         R"("message":"the store does not read"})",
         true},
        {ActivityChanged{moment, "A1", ActivityChange::dismissed},
         R"({"at":"2026-12-14T09:00:00.000Z","event":"activity","id":"A1","change":"dismissed"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Compared as text, so the order of the keys and the form of numbers count as well: a tap
        // at `{300, 60}` must print as `[300.0,60.0]`.
        EXPECT_EQ(host::eventJson(c.event).dump(), c.line);
        // Holds for `Shown` and `Deferred` too, whose second, later date must not be taken for the
        // event's own.
        EXPECT_EQ(host::eventAt(c.event), moment);
        const auto* widget = host::eventWidget(c.event);
        EXPECT_EQ(widget != nullptr, c.aboutTheWidget);
        // `EXPECT_EQ` lets the test go on after a mismatch, so the pointer is checked again before
        // it is dereferenced.
        if (widget != nullptr) {
            EXPECT_EQ(*widget, controlWidget);
        }
    }
}

} // namespace
