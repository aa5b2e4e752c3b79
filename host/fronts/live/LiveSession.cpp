#include "host/fronts/live/LiveSession.h"

#include <iostream>

#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "host/fronts/AppHandOver.h"
#include "host/fronts/FrontEnvironment.h"
#include "platform/foundation/Trace.h"
#include "platform/runloop/ForegroundLoop.h"

namespace host {

using platform::foundation::Date;

LiveSession::LiveSession(const LiveSessionSettings& settings, const platform::cli::GlobalOptions& global,
                         HostSession::EventSink onEvent) {
    const Date start =
        global.now ? platform::cli::parseTime(*global.now, "--now") : platform::foundation::SystemClock().now();
    auto clock = settings.virtualClock ? SessionClock::makeVirtual(start)
                                       : SessionClock::makeReal(global.now ? std::optional(start) : std::nullopt);
    clock_ = clock.get();
    environment_ = environmentOf(global, std::move(clock));
    sayIfUnreadable(*environment_);
    // A tap that could not be written said why; the store taking writes again is said once.
    environment_->suite().whenWritableAgain([file = environment_->suite().file()] {
        std::cerr << "metronome-widgets: the store " << file.string() << " takes writes again\n";
    });
    if (settings.until) {
        end_ = settings.until;
    } else if (settings.forSeconds) {
        end_ = start + *settings.forSeconds;
    }
    HostSession::Settings sessionSettings;
    sessionSettings.budget = settings.budget;
    sessionSettings.reloadDelay = settings.reloadDelay;
    sessionSettings.readsItsWorld = !settings.isolated;
    isolated_ = settings.isolated;
    handsOverWithoutWaiting_ = settings.handsOverWithoutWaiting;
    session_ = std::make_unique<HostSession>(environment_->services(), environment_->widgetCenter(), *clock_,
                                             sessionSettings, std::move(onEvent));
    if (settings.placements.empty()) {
        session_->placeAll();
    } else {
        for (const auto& [widget, family] : settings.placements) session_->place(*widget, family);
    }
    activities_ = std::make_unique<platform::activitykit::ActivityStore>(metronome::activityStoreFile(), false);
}

LiveSession::~LiveSession() = default;

void LiveSession::start() {
    // An isolated session hears nothing from outside: the same input gives the same output.
    if (!isolated_) {
        connectBus();
        // The app takes the URLs a tap opens and the intents the system runs in its process.
        session_->openURL = [this](const std::string& url) { handURLToApp(bus_.get(), url); };
        session_->performInApp = [this](const platform::ui::IntentAction& intent) {
            return handIntentToApp(bus_.get(), intent, environment_->storeDirectory());
        };
        if (handsOverWithoutWaiting_) {
            // A hung app never holds the session up: its answer comes when it comes, and a URL
            // it is to open goes without one.
            session_->openURL = [this](const std::string& url) { handURLToAppLater(bus_.get(), url); };
            session_->handToApp = [this](const platform::ui::IntentAction& intent,
                                         const std::function<void(AppHandOver)>& done) {
                handIntentToAppLater(bus_.get(), intent, environment_->storeDirectory(), done);
            };
        }
    }
    session_->keepActivities(*activities_);
    session_->start();
}

// Joins the bus and subscribes to both signals, or ends with no bus at all: if either subscription
// fails the bus is dropped, so a half-connected one is never kept. quietly leaves out the warning,
// for repeated attempts.
bool LiveSession::connectBus(bool quietly) {
    bus_ = platform::notify::SessionBus::connect();
    if (bus_ && !bus_->subscribe(metronome::reloadTimelinesSignal(), [this](const std::optional<std::string>& kind) {
            platform::foundation::trace("heard a reload of", kind ? std::string_view(*kind) : std::string_view());
            // A signal that names no kind is traced but reloads nothing.
            if (kind) session_->reloadKind(*kind, RequestReason::reload);
        })) {
        bus_.reset();
    }
    if (bus_ && !bus_->subscribe(metronome::activitiesChangedSignal(),
                                 [this](const std::optional<std::string>&) { session_->refreshActivities(); })) {
        bus_.reset();
    }
    if (!bus_) {
        if (!quietly) {
            std::cerr << "metronome-widgets: no session bus: reloads asked for by other processes are not heard\n";
        }
        return false;
    }
    environment_->widgetCenter().useBus(bus_);
    return true;
}

int LiveSession::runLoop(const std::function<bool(const std::string& line)>& onLine,
                         platform::runloop::Mailbox* mailbox) {
    platform::runloop::ForegroundLoop loop;
    loop.readInput = static_cast<bool>(onLine);
    loop.onLine = onLine;
    loop.mailbox = mailbox;
    loop.bus = [this] { return bus_.get(); };
    loop.onBusLost = [this] {
        std::cerr << "metronome-widgets: the session bus went away: reloads from other processes are not heard "
                     "until it is back (trying again)\n";
        environment_->widgetCenter().useBus(nullptr);
        bus_.reset();
    };
    if (!isolated_) {
        // A bus that restarted is joined again; what was missed meanwhile is read afresh.
        loop.reconnectBus = [this] {
            platform::notify::SessionBus::forgetStall();
            if (!connectBus(true)) return false;
            std::cerr << "metronome-widgets: the session bus is back\n";
            session_->refreshActivities();
            for (const auto& widget : session_->widgets()) session_->reloadKind(widget.kind(), RequestReason::reload);
            return true;
        };
    }
    // In real time the store's file is looked at every second as well: one put in its place (a
    // backup restored) is followed before readers take this process's journal for its own.
    const bool watchStore = !clock_->isVirtual();
    // The session's moments are on the monotonic clock: a wall clock set anew holds nothing up.
    loop.driveSession(
        *clock_, end_,
        [this, watchStore](Date moment) {
            if (watchStore) environment_->suite().followReplacedFile();
            session_->runUntil(moment);
        },
        [this, watchStore] {
            auto next = session_->nextDue();
            if (const Date look = clock_->monotonic() + 1; watchStore && (!next || look < *next)) next = look;
            return next;
        },
        platform::runloop::ForegroundLoop::Moments::monotonic);
    return loop.run();
}

} // namespace host
