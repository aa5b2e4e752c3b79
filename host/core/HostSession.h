#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/SessionEvent.h"
#include "host/core/TapHandling.h"
#include "host/core/WidgetHost.h"
#include "host/render/Target.h"
#include "host/render/WidgetRendering.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/EnumTable.h"
#include "platform/runloop/SessionClock.h"
#include "platform/runloop/ThreadAffinity.h"

namespace host {

using platform::runloop::secondsPerDay;
using platform::runloop::SessionClock;

// A widget on the screen: its timeline, the entry shown, the request it owes and why, and what a
// tap left on it.
struct PlacedWidget {
    const HostedWidget* widget = nullptr;
    platform::widgetkit::WidgetFamily family = platform::widgetkit::WidgetFamily::systemSmall;
    std::optional<HostedTimeline> timeline;
    std::optional<std::size_t> shown;
    // The moment the entry shown was last decided.
    platform::foundation::Date shownDecidedAt;
    // The next request owed, on the session clock's monotonic reading.
    std::optional<platform::foundation::Date> due;
    RequestReason dueReason = RequestReason::placed;
    // When the budget-spending requests of the last day were made, oldest first.
    std::deque<platform::foundation::Date> spent;
    // An intent ran from a tap on it: invalidatable content shows as out of date until the reload
    // it caused delivers a new timeline.
    bool pending = false;
    // Toggles tapped since the entry came, shown flipped until the next entry or timeline.
    std::vector<platform::ui::IntentAction> flipped;

    const std::string& kind() const { return widget->configuration.kind; }
    WidgetTarget target() const { return {kind(), family}; }
};

// The widget host as the system runs it over time: widgets placed on a screen, their providers
// asked as their reload policies say and as reloads are asked for, the entry due at each moment
// shown, taps hit-tested on what is shown and their intents run. It knows nothing of command lines
// or networks; fronts drive it and hear its events. Single-threaded: one front calls it at a time.
class HostSession {
public:
    struct Settings {
        // Policy requests allowed per widget in any 24 hours.
        std::size_t budget = 72;
        // How long after a reload is asked for it is carried out; asks in between join it.
        double reloadDelay = 0.25;
        // A policy never brings a widget's next request sooner than this after the last.
        double minimumPolicyInterval = 5;
        // Reads the activities the system keeps afresh at every step (each moment `runUntil`
        // reaches); else only when told to (`refreshActivities`), and time alone changes them.
        bool readsItsWorld = true;
    };
    using EventSink = std::function<void(const SessionEvent&)>;

    // The extension runs with `services`, whose clock is `clock` and whose widget center is
    // `center` (which keeps the kinds intents ask to reload). Nothing is requested before `start`.
    HostSession(const metronome::Services& services, const platform::widgetkit::RecordingWidgetCenter& center,
                SessionClock& clock, Settings settings, EventSink onEvent);

    // Places a widget; throws platform::foundation::Error for a family it does not offer. Placing
    // the same widget twice places it once.
    void place(const HostedWidget& widget, platform::widgetkit::WidgetFamily family);
    // Every widget in every family it offers.
    void placeAll();
    const std::vector<PlacedWidget>& widgets() const { return widgets_; }
    // The placed widget, or null.
    const PlacedWidget* find(std::string_view kind, platform::widgetkit::WidgetFamily family) const;

    platform::foundation::Date now() const { return clock_.now(); }
    // A text of the bundle's string tables in `locale` (empty: the environment's).
    std::string localizedText(const platform::foundation::LocalizedStringResource& resource, const std::string& locale);
    // The languages the string tables have texts in.
    std::vector<std::string> textLanguages();

    // Asks every placed widget for its first timeline.
    void start();
    // The next moment the session has something to do: a request owed or an entry coming due.
    // Moments due are on the clock's monotonic reading (`SessionClock::monotonic`): a wall clock
    // set back does not hold a request owed back, nor one set forward bring it early. Entries and
    // activities change at their wall-clock dates, said as when those come.
    std::optional<platform::foundation::Date> nextDue() const;
    // Does everything due up to and including `moment` (a monotonic one), in order of time; a
    // virtual clock is moved to each of those moments and then to `moment`.
    void runUntil(platform::foundation::Date moment);

    // A reload of every instance of `kind`, carried out a moment later; a request already owed
    // sooner carries it. Unknown kinds are ignored, as the system does.
    void reloadKind(std::string_view kind, RequestReason reason = RequestReason::reload);

    // Taps a target at a point (in points, from its top left) as drawn now with `options`: a
    // widget's entry shown now, or the activity a presentation shows. Throws
    // platform::foundation::Error (not found) when the widget is not placed or shows nothing, or no
    // activity shows there. The event comes back at once; with `handToApp` set, an intent handed
    // to the app is still on its way (no `handedToApp` yet), and `whenDone` gets the whole event
    // once it is back.
    events::Tapped tap(const Target& target, platform::ui::Point point, RenderOptions options = {},
                       std::function<void(const events::Tapped&)> whenDone = {});

    // A target as shown at `moment` (default now). A widget: the entry due then, with a tap's
    // pending and flipped state while it lasts, timers counted to that moment; `options`' kind,
    // family, entry, pending and flipped toggles are the session's. The Live Activity: the
    // activity the presentation shows then (see activityFor), stale once its stale date has
    // passed, its timer counted to that moment; `options`' activity state is the session's.
    // Throws platform::foundation::Error when the widget is not placed or shows nothing, when no
    // activity shows there, or its state does not decode.
    RenderedWidget draw(const Target& target, RenderOptions options = {},
                        std::optional<platform::foundation::Date> moment = std::nullopt);
    // What `draw` draws at `moment` (default now), as the host names it: {"kind", "family",
    // "entry"} of a widget, {"kind", "presentation", "id"} of the Live Activity. Throws as `draw`
    // does when there is nothing to draw.
    platform::json::Json describe(const Target& target,
                                  std::optional<platform::foundation::Date> moment = std::nullopt) const;
    // The index of the entry shown at `moment`.
    std::optional<std::size_t> entryAt(const PlacedWidget& widget, platform::foundation::Date moment) const;

    // The Live Activities the system keeps: read from `store` now and on every `refreshActivities`
    // (and at every step of `runUntil` when the session reads its world afresh); a change, and an
    // activity going stale, ended by the system or leaving the lock screen, are reported as events.
    void keepActivities(platform::activitykit::ActivityStore& store);
    void refreshActivities();
    // The activities the system keeps, as last read, oldest first: those on the lock screen.
    std::vector<platform::activitykit::ActivityRecord> keptActivities() const;
    // The activity a target shows at `moment`: the one its id names, else the newest that shows
    // in its presentation (the lock screen shows every kept one, the Dynamic Island only those not
    // ended). Throws platform::foundation::Error (not found) when there is none.
    platform::activitykit::ActivityRecord activityFor(const ActivityTarget& target,
                                                      platform::foundation::Date moment) const;

    // Called with each intent a tap performed that the system runs in the app's process (the
    // front hands it to the app); says whether the app took it.
    std::function<AppHandOver(const platform::ui::IntentAction& intent)> performInApp;
    // The same without waiting for the app (used instead when set): `done` is called with what
    // became of it, on this thread, whenever the app answers. The session goes on meanwhile; the
    // tap's event is reported (and given to the tap's `whenDone`) then.
    std::function<void(const platform::ui::IntentAction& intent, std::function<void(AppHandOver)> done)> handToApp;
    // Called with each URL a tap opens (the front hands it to the app); it is reported as an
    // event either way.
    std::function<void(const std::string& url)> openURL;

private:
    PlacedWidget& placed(const WidgetTarget& target);
    const PlacedWidget& placed(const WidgetTarget& target) const;
    RenderedWidget drawWidget(const WidgetTarget& target, RenderOptions options, platform::foundation::Date moment);
    RenderedWidget drawActivity(const platform::activitykit::ActivityRecord& record,
                                ActivityPresentationKind presentation, RenderOptions options,
                                platform::foundation::Date moment);
    // What a tap does on a target, before the intent it performs goes to the app.
    events::Tapped tapOn(const WidgetTarget& target, platform::ui::Point point, RenderOptions options);
    events::Tapped tapOn(const ActivityTarget& target, platform::ui::Point point, RenderOptions options);
    void emit(const SessionEvent& event) const;
    void request(PlacedWidget& widget, RequestReason reason);
    void show(PlacedWidget& widget, bool force);
    std::optional<platform::foundation::Date> nextEntryChange(const PlacedWidget& widget) const;
    void schedule(PlacedWidget& widget, platform::foundation::Date when, RequestReason reason);
    // A wall-clock moment as a moment due (on the monotonic clock), as things stand now; and back.
    std::optional<platform::foundation::Date> dueAt(std::optional<platform::foundation::Date> wallMoment) const;
    platform::foundation::Date wallAt(platform::foundation::Date due) const;
    std::shared_ptr<const DrawingResources> resources();
    // Hands the tap's intent to the app if the system runs it there, then reports the event.
    void finishTap(events::Tapped& event, std::function<void(const events::Tapped&)> whenDone);
    void reportTap(const events::Tapped& event);
    // The services with another clock, and the calendar of `locale` (empty: the session's).
    metronome::Services servicesAt(const platform::foundation::Clock& clock, const std::string& locale);
    // The session's calendar in another locale (weekday names, first weekday), in its time zone.
    // Throws platform::foundation::Error for a locale that is not one.
    const platform::foundation::CalendarSource& calendarsFor(const std::string& locale);
    void reportActivity(const platform::activitykit::ActivityRecord& record, events::ActivityChange change);
    std::optional<platform::foundation::Date> nextActivityMoment() const;
    void activitiesAt(platform::foundation::Date moment);

    // An activity as last seen, and its phase then.
    struct KeptActivity {
        platform::activitykit::ActivityRecord record;
        platform::activitykit::ActivityPhase phase;
    };

    const metronome::Services& services_;
    const platform::widgetkit::RecordingWidgetCenter& center_;
    SessionClock& clock_;
    Settings settings_;
    EventSink onEvent_;
    std::vector<PlacedWidget> widgets_;
    bool started_ = false;
    platform::activitykit::ActivityStore* activityStore_ = nullptr;
    std::vector<KeptActivity> activities_;
    std::shared_ptr<const DrawingResources> resources_;
    // Held by answers the app may give after the session has gone: they then do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::map<std::string, std::unique_ptr<platform::foundation::CalendarSource>, std::less<>> localeCalendars_;
    // Used on its loop's thread only.
    platform::runloop::ThreadAffinity affinity_;
};

} // namespace host
