/*
 * Plays the system's part for placed widgets and Live Activities: it requests timelines, shows
 * entries as their dates come, follows activities through their phases, and reports each step as
 * an event to one sink. runUntil drives it, repeatedly picking the earliest thing due, moving the
 * clock there and acting on it. Entry dates and activity moments belong to the wall clock while
 * owed requests are kept on the monotonic clock, and dueAt and wallAt convert between the two. A
 * tap draws its target afresh, acts on that tree and only schedules the reloads it causes, which a
 * later runUntil serves. Widgets placed before start get their first timeline from it, later ones
 * at once.
 */
#include "host/core/HostSession.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Trace.h"

namespace host {

using platform::foundation::Date;
using platform::foundation::Error;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

// Requests the budget counts: those the widget's own policy brings.
bool spendsBudget(RequestReason reason) {
    // A request with the budget reason is a policy request that was held back, so it still counts
    // when its turn comes.
    return reason == RequestReason::policy || reason == RequestReason::budget;
}

} // namespace

// The limits are raised here once, so the other methods can use the settings without checking them
// again.
HostSession::HostSession(const metronome::Services& services, const platform::widgetkit::RecordingWidgetCenter& center,
                         SessionClock& clock, Settings settings, EventSink onEvent)
    : services_(services), center_(center), clock_(clock), settings_(settings), onEvent_(std::move(onEvent)) {
    // At least one request a day, and time always moves on between a widget's requests.
    settings_.budget = std::max<std::size_t>(settings_.budget, 1);
    // A policy date already past would otherwise be due again at the same moment, and runUntil
    // would spend the whole budget there without the clock moving.
    settings_.minimumPolicyInterval = std::max(settings_.minimumPolicyInterval, 0.001);
    // A negative delay would owe a reload at a moment already past.
    settings_.reloadDelay = std::max(settings_.reloadDelay, 0.0);
}

// Throws when the widget does not offer the family. Only the widget's address is kept, so it has
// to outlive the session.
void HostSession::place(const HostedWidget& widget, WidgetFamily family) {
    affinity_.check();
    if (!widget.configuration.supports(family)) {
        throw Error::invalid("family", widget.configuration.kind + " is not offered in " +
                                           std::string(platform::widgetkit::name(family)));
    }
    // A kind and family are placed once; placing them again changes nothing and requests nothing.
    if (find(widget.configuration.kind, family) != nullptr) return;
    PlacedWidget placed;
    placed.widget = &widget;
    placed.family = family;
    widgets_.push_back(std::move(placed));
    if (started_) request(widgets_.back(), RequestReason::placed);
}

// Surfaces that are not widgets are passed over, since they have no families to be placed in.
void HostSession::placeAll() {
    for (const auto& surface : hostedSurfaces()) {
        const auto* widget = std::get_if<HostedWidget>(&surface);
        if (widget == nullptr) continue;
        for (const auto family : widget->configuration.supportedFamilies) place(*widget, family);
    }
}

// Kind and family together identify a placed widget; null means it is not placed.
const PlacedWidget* HostSession::find(std::string_view kind, WidgetFamily family) const {
    for (const auto& widget : widgets_) {
        if (widget.kind() == kind && widget.family == family) return &widget;
    }
    return nullptr;
}

// As find, for callers that need the widget to be there: throws notFound instead of returning
// null.
const PlacedWidget& HostSession::placed(const WidgetTarget& target) const {
    if (const PlacedWidget* widget = find(target.kind, target.family)) return *widget;
    throw Error::notFound(target.kind + " is not placed in " + std::string(platform::widgetkit::name(target.family)));
}

PlacedWidget& HostSession::placed(const WidgetTarget& target) {
    // The cast is sound because this overload runs only on a session that is not const, so the
    // widget found is not const either.
    return const_cast<PlacedWidget&>(std::as_const(*this).placed(target));
}

// The first requests carry the placed reason, so they leave the budget untouched.
void HostSession::start() {
    affinity_.check();
    started_ = true;
    for (auto& widget : widgets_) request(widget, RequestReason::placed);
}

void HostSession::emit(const SessionEvent& event) const {
    if (onEvent_) onEvent_(event);
}

// Gives the index of the entry to show, or nothing without a timeline or entries. With dates
// 10:00, 10:05 and 10:10, the moment 10:07 gives 1 and 09:50 gives 0. The scan does not stop
// early, so with equal or unordered dates the highest index that qualifies wins.
std::optional<std::size_t> HostSession::entryAt(const PlacedWidget& widget, Date moment) const {
    if (!widget.timeline || widget.timeline->size() == 0) return std::nullopt;
    // The last entry whose date is not after the moment; before the first entry's date, the
    // first is all there is to show.
    std::size_t shown = 0;
    const auto& dates = widget.timeline->dates;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (dates[i] <= moment) shown = i;
    }
    return shown;
}

// The earliest entry date after the last decision on what to show. It is measured from
// shownDecidedAt and not from the present, so a date the wall clock has jumped over still counts
// as a change to be made. All dates are looked at, so their order does not matter.
std::optional<Date> HostSession::nextEntryChange(const PlacedWidget& widget) const {
    if (!widget.timeline) return std::nullopt;
    std::optional<Date> next;
    for (const Date date : widget.timeline->dates) {
        if (date > widget.shownDecidedAt && (!next || date < *next)) next = date;
    }
    return next;
}

// Turns a wall-clock moment into one on the monotonic clock by its distance from now. With the
// monotonic clock at 100 s and the wall clock at 12:00:00, 12:00:30 becomes 130 s. A moment
// already past lands before the present and so is due at once. The result holds only until the
// wall clock is set, which is why callers compute it anew.
std::optional<Date> HostSession::dueAt(std::optional<Date> wallMoment) const {
    if (!wallMoment) return std::nullopt;
    return clock_.monotonic() + wallMoment->timeIntervalSince(clock_.now());
}

// The reverse of dueAt, for telling a listener when an owed request will come by the wall clock as
// it now stands.
Date HostSession::wallAt(Date due) const {
    return clock_.now() + due.timeIntervalSince(clock_.monotonic());
}

// The earliest of the next activity change, the owed requests and the next entry changes, on the
// same monotonic scale that runUntil takes. Empty when nothing is due at any time.
std::optional<Date> HostSession::nextDue() const {
    affinity_.check();
    std::optional<Date> next = dueAt(nextActivityMoment());
    for (const auto& widget : widgets_) {
        for (const auto& moment : {widget.due, dueAt(nextEntryChange(widget))}) {
            if (moment && (!next || *moment < *next)) next = moment;
        }
    }
    return next;
}

// The moment is on the monotonic clock. Each round serves one thing and searches again, so
// whatever a request makes due before the moment is served in the same call.
void HostSession::runUntil(Date moment) {
    affinity_.check();
    for (;;) {
        // The earliest thing due; at one moment, widgets in their order, and a widget's entry
        // before its request. Entries and activities change at moments of the wall clock, the
        // requests a session owes after lengths of time: each is compared on the monotonic clock.
        PlacedWidget* who = nullptr;
        // Means something only once a widget has been picked, so each comparison tests for that
        // first.
        Date when;
        bool isRequest = false;
        for (auto& widget : widgets_) {
            const auto change = dueAt(nextEntryChange(widget));
            // The strict comparison keeps the first candidate found on a tie, which gives the
            // order described above.
            if (change && *change <= moment && (who == nullptr || *change < when)) {
                who = &widget, when = *change, isRequest = false;
            }
            // Compared after the entry change, so at the same moment the entry is shown first.
            if (widget.due && *widget.due <= moment && (who == nullptr || *widget.due < when)) {
                who = &widget, when = *widget.due, isRequest = true;
            }
        }
        // Here a tie goes to the activity, unlike between widgets, so activities change before any
        // widget acts at that moment.
        const auto activityMoment = nextActivityMoment();
        if (const auto activity = dueAt(activityMoment);
            activity && *activity <= moment && (who == nullptr || *activity <= when)) {
            clock_.moveTo(*activity);
            if (settings_.readsItsWorld) {
                refreshActivities();
            } else {
                // Gets the exact wall moment and not the clock's present, which after the
                // conversion to monotonic time and back could fall a rounding error short and
                // leave the phase unchanged.
                activitiesAt(*activityMoment);
            }
            // The widget picked in this round is dropped and found again in the next, now that the
            // clock stands at the new moment.
            continue;
        }
        if (who == nullptr) break;
        clock_.moveTo(when);
        if (settings_.readsItsWorld) refreshActivities();
        if (isRequest) {
            // The reason is copied and the due moment cleared before the request, because the
            // request may set both for the next one. Clearing afterwards would lose that.
            const RequestReason reason = who->dueReason;
            who->due.reset();
            request(*who, reason);
        } else {
            show(*who, false);
        }
    }
    // Nothing more is due by the moment, so the clock goes the rest of the way, and a session that
    // reads its world looks once more at the activities there.
    clock_.moveTo(moment);
    if (settings_.readsItsWorld) refreshActivities();
}

// A widget owes at most one request, the earliest asked for. If a policy request is due at 100 s
// and an intent asks for 40 s, the widget is due at 40 s for the intent, and the timeline it then
// gets brings its own next date. If the policy request is due at 40 s and the intent asks for 41
// s, it stays at 40 s but takes the intent's reason.
void HostSession::schedule(PlacedWidget& widget, Date when, RequestReason reason) {
    if (!widget.due || when < *widget.due) {
        widget.due = when;
        widget.dueReason = reason;
    } else if (spendsBudget(widget.dueReason) && !spendsBudget(reason)) {
        // The request owed sooner carries this one, and with it goes free of the budget.
        widget.dueReason = reason;
    }
}

// Marks the kind in every family it is placed in. Nothing is requested here: the reload waits for
// runUntil to reach it.
void HostSession::reloadKind(std::string_view kind, RequestReason reason) {
    affinity_.check();
    const Date when = clock_.monotonic() + settings_.reloadDelay;
    for (auto& widget : widgets_) {
        if (widget.kind() == kind) schedule(widget, when, reason);
    }
}

// Fetches a new timeline, works out when the next is owed and shows the entry for now. It ends
// early in two cases, when the budget is used up and when the provider throws; in both the widget
// keeps the timeline it had.
void HostSession::request(PlacedWidget& widget, RequestReason reason) {
    platform::foundation::trace("requesting a timeline of", widget.kind());
    // The budget's day is 24 hours of the monotonic clock.
    const Date now = clock_.monotonic();
    // The window slides and does not reset at midnight. With a budget of 2 and requests at 0 h and
    // 5 h, a third at 20 h is put off to 24 h, when the first one has left the window and a place
    // is free.
    if (spendsBudget(reason)) {
        while (!widget.spent.empty() && widget.spent.front() + secondsPerDay <= now) widget.spent.pop_front();
        if (widget.spent.size() >= settings_.budget) {
            // Held back until the oldest request of the last day leaves the window.
            widget.due = widget.spent.front() + secondsPerDay;
            // Keeps the delayed request among those that count, so it is entered in the window
            // when it finally runs.
            widget.dueReason = RequestReason::budget;
            emit(events::Deferred{clock_.now(), widget.target(), wallAt(*widget.due)});
            return;
        }
        // Entered before the provider is asked, so a request that fails has used its place too.
        widget.spent.push_back(now);
    }
    platform::widgetkit::TimelineProviderContext context;
    context.family = widget.family;
    try {
        // A provider that throws leaves the assignment undone, so the earlier timeline stays
        // whole.
        widget.timeline = widget.widget->request(services_, platform::widgetkit::TimelineRequest::timeline, context);
    } catch (const std::exception& e) {
        // The tap marks stay as well, and no new request is scheduled from here.
        emit(events::Failed{clock_.now(), widget.target(), e.what()});
        return;
    }
    // The new timeline carries the result of earlier taps, so what was shown ahead of it is
    // dropped.
    widget.pending = false;
    widget.flipped.clear();
    const HostedTimeline& timeline = *widget.timeline;

    emit(events::Requested{clock_.now(), widget.target(), reason, timeline.policy, timeline.size()});

    // The next request the policy asks for; never sooner than the minimum interval.
    std::optional<Date> next;
    // Without a policy, or with one of never, next stays empty and the widget waits for a reload
    // from elsewhere.
    if (timeline.policy) {
        switch (timeline.policy->kind()) {
        case platform::widgetkit::TimelineReloadPolicy::Kind::after: next = timeline.policy->date(); break;
        case platform::widgetkit::TimelineReloadPolicy::Kind::atEnd:
            // The latest date, not the last in the list, so unordered entries do not bring the
            // request forward.
            if (!timeline.dates.empty()) next = *std::max_element(timeline.dates.begin(), timeline.dates.end());
            break;
        case platform::widgetkit::TimelineReloadPolicy::Kind::never: break;
        }
    }
    // A date no clock reaches (not finite) asks for nothing. The policy's date is a wall-clock
    // one; the request it asks for is owed that long from now, whatever the wall clock does
    // meanwhile.
    if (next && std::isfinite(next->timeIntervalSinceReferenceDate())) {
        // With the monotonic clock at 1000 s, a minimum interval of 60 s and a date 5 s past, the
        // date converts to 995 s and the request is owed at 1060 s.
        widget.due = std::max(*dueAt(next), now + settings_.minimumPolicyInterval);
        widget.dueReason = RequestReason::policy;
    }
    // Forced, because the same index now stands for an entry of another timeline.
    show(widget, true);
}

// Decides which entry is current and reports it when it differs from the one shown, or in any case
// when forced.
void HostSession::show(PlacedWidget& widget, bool force) {
    // Recorded even when nothing new is shown. If the first entry's date is still ahead, that
    // entry is already on display and reaching its date changes nothing; without this line
    // nextEntryChange would give the same date again and runUntil would not get past it.
    widget.shownDecidedAt = clock_.now();
    const auto entry = entryAt(widget, widget.shownDecidedAt);
    if (!entry || (!force && entry == widget.shown)) return;
    // A flipped toggle belongs to the entry it was tapped on, so it goes when another takes its
    // place.
    if (entry != widget.shown) widget.flipped.clear();
    widget.shown = entry;
    emit(events::Shown{clock_.now(), widget.target(), *entry, widget.timeline->dates[*entry]});
}

// Only the store's address is kept, so it has to outlive its use here. It is read at once, and
// activities already in it are reported as started.
void HostSession::keepActivities(platform::activitykit::ActivityStore& store) {
    affinity_.check();
    activityStore_ = &store;
    refreshActivities();
}

void HostSession::reportActivity(const platform::activitykit::ActivityRecord& record, events::ActivityChange change) {
    emit(events::ActivityChanged{clock_.now(), record.id, change});
}

// Compares the store's records with those kept from the last reading, matched by id, and reports
// the differences. Without a store it does nothing.
void HostSession::refreshActivities() {
    affinity_.check();
    if (activityStore_ == nullptr) return;
    using platform::activitykit::ActivityPhase;
    const Date now = clock_.now();
    std::vector<KeptActivity> seen;
    for (auto& record : activityStore_->activities(now)) {
        const auto phase = platform::activitykit::phase(record, now);
        const auto before = std::find_if(activities_.begin(), activities_.end(),
                                         [&](const KeptActivity& k) { return k.record.id == record.id; });
        // An activity first seen late still gets its start reported, followed by the phase it has
        // already reached, so a listener never hears of an end without a beginning.
        if (before == activities_.end()) {
            reportActivity(record, events::ActivityChange::started);
            if (phase == ActivityPhase::stale) reportActivity(record, events::ActivityChange::stale);
            if (phase == ActivityPhase::ended) reportActivity(record, events::ActivityChange::ended);
        } else if (phase == ActivityPhase::ended && before->phase != ActivityPhase::ended) {
            // The end is reported alone, even if the record's content changed with it.
            reportActivity(record, events::ActivityChange::ended);
        } else {
            // One reading can report both an update and staleness, in that order.
            if (record != before->record) reportActivity(record, events::ActivityChange::updated);
            if (phase == ActivityPhase::stale && before->phase == ActivityPhase::active)
                reportActivity(record, events::ActivityChange::stale);
        }
        // The record is moved away here, so the reports that use it have to come first.
        seen.push_back({std::move(record), phase});
    }
    for (const auto& kept : activities_) {
        const bool still =
            std::any_of(seen.begin(), seen.end(), [&](const KeptActivity& k) { return k.record.id == kept.record.id; });
        // Kept before but no longer given by the store. The old record is the only one left to
        // report from.
        if (!still) reportActivity(kept.record, events::ActivityChange::dismissed);
    }
    activities_ = std::move(seen);
}

// A wall-clock moment, which callers pass through dueAt before comparing it with owed requests.
std::optional<Date> HostSession::nextActivityMoment() const {
    std::optional<Date> next;
    const Date now = clock_.now();
    for (const auto& kept : activities_) {
        const auto moment = platform::activitykit::nextPhaseChange(kept.record, now);
        if (moment && (!next || *moment < *next)) next = moment;
    }
    return next;
}

// Moves the kept activities on to the moment from their own records, without reading the store. An
// activity that goes straight from active to ended is reported as ended only.
void HostSession::activitiesAt(Date moment) {
    using platform::activitykit::ActivityPhase;
    std::vector<KeptActivity> kept;
    for (auto& activity : activities_) {
        const auto phase = platform::activitykit::phase(activity.record, moment);
        if (phase == ActivityPhase::dismissed) {
            reportActivity(activity.record, events::ActivityChange::dismissed);
            continue;
        }
        if (phase == ActivityPhase::stale && activity.phase == ActivityPhase::active) {
            reportActivity(activity.record, events::ActivityChange::stale);
        }
        if (phase == ActivityPhase::ended && activity.phase != ActivityPhase::ended) {
            // Its eighth hour: the system ends it.
            activity.record = platform::activitykit::asOf(std::move(activity.record), moment);
            reportActivity(activity.record, events::ActivityChange::ended);
        }
        activity.phase = phase;
        kept.push_back(std::move(activity));
    }
    // The loop has moved records out of the old list, so it must be replaced as a whole.
    activities_ = std::move(kept);
}

std::vector<platform::activitykit::ActivityRecord> HostSession::keptActivities() const {
    affinity_.check();
    std::vector<platform::activitykit::ActivityRecord> records;
    for (const auto& kept : activities_) records.push_back(kept.record);
    return records;
}

// Finds the record a presentation shows at the moment, by id or, when the target names none,
// whichever shownActivity picks. Each way of finding nothing throws notFound with its own text.
platform::activitykit::ActivityRecord HostSession::activityFor(const ActivityTarget& target, Date moment) const {
    affinity_.check();
    const auto& id = target.id;
    const bool island = target.presentation != ActivityPresentationKind::lockScreen;
    auto shown = platform::activitykit::shownActivity(keptActivities(), island, id, moment);
    using Outcome = platform::activitykit::ShownActivity::Outcome;
    switch (shown.outcome) {
    case Outcome::shown: return std::move(*shown.record);
    case Outcome::ended:
        throw Error::notFound("the Live Activity " + *id + " has ended: it shows only on the lock screen");
    case Outcome::unknown: throw Error::notFound("no Live Activity " + *id + " is kept");
    case Outcome::none: break;
    }
    throw Error::notFound(island ? "no Live Activity is live: the Dynamic Island shows none"
                                 : "no Live Activity is kept");
}

// Made on first use and then shared by all drawings and text lookups of the session.
std::shared_ptr<const DrawingResources> HostSession::resources() {
    if (!resources_) resources_ = std::make_shared<const DrawingResources>();
    return resources_;
}

std::string HostSession::localizedText(const platform::foundation::LocalizedStringResource& resource,
                                       const std::string& locale) {
    affinity_.check();
    return resources()->strings().text(resource, locale.empty() ? environmentLocale() : locale);
}

std::vector<std::string> HostSession::textLanguages() {
    affinity_.check();
    return resources()->strings().languages();
}

// Without a moment, draws the present. Another moment is drawn without moving the session's clock
// or changing what counts as shown.
RenderedWidget HostSession::draw(const Target& target, RenderOptions options, std::optional<Date> moment) {
    affinity_.check();
    const Date at = moment.value_or(clock_.now());
    if (const auto* widget = std::get_if<WidgetTarget>(&target)) return drawWidget(*widget, std::move(options), at);
    const auto& activity = std::get<ActivityTarget>(target);
    return drawActivity(activityFor(activity, at), activity.presentation, std::move(options), at);
}

// Tells which entry or activity draw would use, and throws as it does when there is none.
Json HostSession::describe(const Target& target, std::optional<Date> moment) const {
    affinity_.check();
    const Date at = moment.value_or(clock_.now());
    Json json = Json::object();
    addTargetJson(target, json);
    if (const auto* widget = std::get_if<WidgetTarget>(&target)) {
        const auto entry = entryAt(placed(*widget), at);
        if (!entry) throw Error::notFound(widget->kind + " shows nothing yet");
        json["entry"] = *entry;
    } else {
        json["id"] = activityFor(std::get<ActivityTarget>(target), at).id;
    }
    return json;
}

RenderedWidget HostSession::drawWidget(const WidgetTarget& target, RenderOptions options, Date moment) {
    const PlacedWidget& widget = placed(target);
    const auto entry = entryAt(widget, moment);
    if (!entry) throw Error::notFound(target.kind + " shows nothing yet");
    options.kind = widget.kind();
    options.family = target.family;
    options.entry = *entry;
    options.pending = widget.pending;
    // Flips apply only to the entry now on display, so a drawing of a moment that falls on another
    // entry shows its toggles as the timeline has them.
    options.flippedToggles = entry == widget.shown ? widget.flipped : std::vector<platform::ui::IntentAction>{};
    // Timers count to the moment drawn.
    const platform::foundation::FixedClock clock(moment);
    return RenderedWidget(options, *widget.widget, *widget.timeline, *entry, servicesAt(clock, options.locale),
                          resources());
}

// The session's own services with two parts exchanged: the clock, so a drawing can stand at any
// moment, and the calendar, so it can use another locale.
metronome::Services HostSession::servicesAt(const platform::foundation::Clock& clock, const std::string& locale) {
    return {clock,
            services_.appGroup,
            services_.notifyCenter,
            services_.widgetCenter,
            services_.mainActor,
            calendarsFor(locale)};
}

// An empty locale means the session's calendar. Others are made once and kept by locale, taking
// over the session's time zone.
const platform::foundation::CalendarSource& HostSession::calendarsFor(const std::string& locale) {
    if (locale.empty()) return services_.calendars;
    auto& kept = localeCalendars_[locale];
    // The lookup above has already made an empty slot, and a locale that is refused leaves it
    // empty, so a later call tries again and throws again.
    if (!kept) {
        const platform::foundation::Calendar current = services_.calendars.current();
        if (current.localeIdentifier() == locale) return services_.calendars;
        auto calendar = platform::foundation::Calendar::make(current.timeZoneIdentifier(), locale);
        if (!calendar) throw Error::invalid("locale", "\"" + locale + "\" is not a locale");
        kept = std::make_unique<platform::foundation::FixedCalendarSource>(std::move(*calendar));
    }
    return *kept;
}

RenderedWidget HostSession::drawActivity(const platform::activitykit::ActivityRecord& record,
                                         ActivityPresentationKind presentation, RenderOptions options, Date moment) {
    metronome::ContentState state;
    try {
        // The state is stored as JSON and decoded for each drawing; a failure is turned into the
        // error type the session's other methods throw.
        state = platform::json::decode<metronome::ContentState>(record.contentState);
    } catch (const platform::json::DecodingError& e) {
        throw Error::failed(std::string("the activity's state does not decode: ") + e.what());
    }
    // Judged at the moment drawn, not by the phase last reported, so a drawing of a later moment
    // can already be stale.
    const bool stale = platform::activitykit::phase(record, moment) == platform::activitykit::ActivityPhase::stale;
    options.kind = liveActivityKind();
    // The device's widths, when the options carry them.
    ActivityOptions activity = options.activity.value_or(ActivityOptions{});
    activity.state = std::move(state);
    activity.stale = stale;
    activity.presentation = presentation;
    options.activity = std::move(activity);
    const platform::foundation::FixedClock clock(moment);
    return RenderedWidget(options, servicesAt(clock, options.locale), resources());
}

// The event returned may still lack the app's answer when the intent is handed over with a
// callback; whenDone gets the complete one.
events::Tapped HostSession::tap(const Target& target, platform::ui::Point point, RenderOptions options,
                                std::function<void(const events::Tapped&)> whenDone) {
    affinity_.check();
    events::Tapped event = std::visit([&](const auto& what) { return tapOn(what, point, std::move(options)); }, target);
    finishTap(event, std::move(whenDone));
    return event;
}

events::Tapped HostSession::tapOn(const WidgetTarget& target, platform::ui::Point point, RenderOptions options) {
    // The tap is tested against a fresh drawing of the present, with earlier flips in it, so the
    // point meets what is on display now.
    const RenderedWidget drawn = drawWidget(target, std::move(options), clock_.now());
    PlacedWidget& widget = placed(target);
    events::Tapped event{clock_.now(), widget.target(), point, performTap(drawn.tree(), point, services_, center_), {}};
    const auto& action = event.tap.action;
    if (action && action->intent) {
        // Holds until the next timeline arrives, and drawings made until then are marked pending.
        widget.pending = true;
        if (action->toggledOn) {
            auto& flipped = widget.flipped;
            const auto it = std::find(flipped.begin(), flipped.end(), *action->intent);
            if (it == flipped.end()) {
                flipped.push_back(*action->intent);
            } else {
                // A second tap on the same toggle cancels the first: one tap adds the intent, the
                // next takes it out.
                flipped.erase(it); // tapped back before its reload came
            }
        }
        // The system reloads the tapped widget's kind after its intent, and whatever the intent asked for.
        reloadKind(widget.kind(), RequestReason::intent);
        // A kind named twice costs nothing extra, since schedule merges it into the request
        // already owed.
        for (const auto& other : event.tap.reloads) reloadKind(other, RequestReason::intent);
    }
    return event;
}

events::Tapped HostSession::tapOn(const ActivityTarget& target, platform::ui::Point point, RenderOptions options) {
    const Date now = clock_.now();
    const auto record = activityFor(target, now);
    const RenderedWidget drawn = drawActivity(record, target.presentation, std::move(options), now);
    // The activity tapped is the one the presentation showed.
    return {now,
            ActivityTarget{target.presentation, record.id},
            point,
            performTap(drawn.tree(), point, services_, center_),
            {}};
}

void HostSession::finishTap(events::Tapped& event, std::function<void(const events::Tapped&)> whenDone) {
    const auto& action = event.tap.action;
    // Only an intent can go to the app; a tap that hit nothing or just a link is reported straight
    // away.
    const bool toApp = action && action->intent && runsInApp(*action->intent);
    if (toApp && handToApp) {
        // The answer may come after this call returns, so the callback holds its own copy of the
        // event, and a weak pointer tells it whether the session still exists. If not, it neither
        // reports nor calls whenDone.
        handToApp(*action->intent, [this, alive = std::weak_ptr<bool>(alive_), event,
                                    whenDone = std::move(whenDone)](AppHandOver handed) mutable {
            if (!alive.lock()) return;
            event.handedToApp = std::move(handed);
            reportTap(event);
            if (whenDone) whenDone(event);
        });
        // The report waits for the app's answer; going on would report the tap twice.
        return;
    }
    // The direct way: the answer is there at once, so the report below already carries it.
    if (toApp && performInApp) event.handedToApp = performInApp(*action->intent);
    reportTap(event);
    if (whenDone) whenDone(event);
}

void HostSession::reportTap(const events::Tapped& event) {
    const auto& action = event.tap.action;
    // The tap is reported before the opening it causes, and openURL runs after both events.
    emit(event);
    if (action && action->url) {
        const events::Opened opened{event.at, event.target, action->url->absoluteString()};
        emit(opened);
        if (openURL) openURL(opened.url);
    }
}

} // namespace host
