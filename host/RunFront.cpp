/*
 * Runs one host session from the command line and prints its events and answers as JSON lines. The
 * constructor settles the clock and the end time, then builds the environment, the session and the
 * command handler on them; run() connects the bus for a real clock, sets the session's callbacks
 * and starts it. From there a virtual session without commands jumps straight to its end, and any
 * other goes through the foreground loop. The bus pointer is shared by the callbacks and the loop,
 * and turns null when the bus is lost.
 */
#include "host/RunFront.h"

#include <iostream>

#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "app/AppBus.h"
#include "host/HostSession.h"
#include "host/SessionCommands.h"
#include "platform/cli/ForegroundLoop.h"
#include "platform/notify/SessionBus.h"

namespace host {

using platform::cli::UsageError;
using platform::foundation::Date;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

constexpr double day = 24 * 60 * 60;

void print(const Json& line) {
    platform::cli::printJson(line);
}

// Drives one session: its events and the answers to commands, one JSON line each.
class Front {
public:
    Front(const RunSettings& settings, const platform::cli::GlobalOptions& global) : settings_(settings) {
        const Date start =
            global.now ? platform::cli::parseTime(*global.now, "--now") : platform::foundation::SystemClock().now();
        // A real clock gets a start time only when --now was given; a virtual one needs one in
        // either case and begins at the present moment without --now.
        auto clock = settings.virtualClock ? SessionClock::makeVirtual(start)
                                           : SessionClock::makeReal(global.now ? std::optional(start) : std::nullopt);
        // The raw pointer is taken before the move: environment_ owns the clock from here on, and
        // clock_ stays usable as long as environment_ lives.
        clock_ = clock.get();
        environment_ = std::make_unique<HostEnvironment>(global, std::move(clock));
        // An explicit end wins over a duration. With neither, only a virtual session without
        // commands gets an end, a day after its start; others leave end_ absent and are stopped
        // from outside.
        if (settings.until) {
            end_ = settings.until;
        } else if (settings.forSeconds) {
            end_ = start + *settings.forSeconds;
        } else if (settings.virtualClock && !settings.commands) {
            end_ = start + day;
        }
        HostSession::Settings sessionSettings;
        sessionSettings.budget = settings.budget;
        session_ =
            std::make_unique<HostSession>(environment_->services(), environment_->widgetCenter(), *clock_,
                                          sessionSettings, [](const SessionEvent& event) { print(eventJson(event)); });
        if (settings.placements.empty()) {
            session_->placeAll();
        } else {
            for (const auto& [widget, family] : settings.placements) session_->place(*widget, family);
        }
        // end_ is handed over here, so it has to be settled above this line.
        commands_ = std::make_unique<SessionCommands>(*session_, *clock_, end_);
        activities_ = std::make_unique<platform::activitykit::ActivityStore>(metronome::activityStoreFile(), false);
    }

    int run() {
        // A virtual session hears nothing from outside: the same input gives the same output.
        if (!clock_->isVirtual()) connectBus();
        // The app, when it runs on the bus, takes the URLs a tap opens and the intents a tap performs.
        session_->openURL = [this](const std::string& url) { callApp(app::bus::openURL, url); };
        session_->performInApp = [this](const std::string& type) { return callApp(app::bus::performIntent, type); };
        session_->keepActivities(*activities_);
        session_->start();
        if (clock_->isVirtual()) return runVirtual();
        return runLoop();
    }

private:
    void connectBus() {
        bus_ = platform::notify::SessionBus::connect();
        // Both subscriptions must succeed. If either fails the bus is dropped altogether, so the
        // session doesn't run half connected, and the warning below covers each case.
        if (bus_ &&
            !bus_->subscribe(metronome::reloadTimelinesSignal(), [this](const std::optional<std::string>& kind) {
                // A reload signal without a kind is ignored.
                if (kind) session_->reloadKind(*kind, RequestReason::reload);
            })) {
            bus_.reset();
        }
        if (bus_ && !bus_->subscribe(metronome::activitiesChangedSignal(),
                                     [this](const std::optional<std::string>&) { session_->refreshActivities(); })) {
            bus_.reset();
        }
        if (!bus_) {
            std::cerr << "metronome-widgets: no session bus: reloads asked for by other processes are not heard\n";
            return;
        }
        // The widget center sends its own reload signals over this same connection instead of
        // opening another.
        environment_->widgetCenter().useBus(bus_);
    }

    bool ended() const { return end_ && clock_->now() >= *end_; }

    bool callApp(const char* member, const std::string& argument) {
        // Without a bus the answer is false at once, which is also what a virtual session gets,
        // since run() doesn't connect it.
        return bus_ && bus_->call(app::bus::name, app::bus::objectPath, app::bus::interface, member, argument,
                                  std::chrono::milliseconds(500));
    }

    // Virtual time without commands runs to its end at once; otherwise the loop waits for input,
    // the bus and (in real time) the next due moment.
    int runVirtual() {
        if (settings_.commands) return runLoop();
        // end_ is set here: the constructor gives a virtual session without commands a day when
        // neither an end nor a duration was asked for.
        session_->runUntil(*end_);
        return 0;
    }

    int runLoop() {
        platform::cli::ForegroundLoop loop;
        loop.readInput = settings_.commands;
        loop.onLine = [this](const std::string& line) { return handleLine(line); };
        // Read anew at each call, so the loop sees null once onBusLost has dropped the bus.
        loop.bus = [this] { return bus_.get(); };
        loop.onBusLost = [this] {
            std::cerr << "metronome-widgets: the session bus went away: reloads from other processes are no longer "
                         "heard\n";
            // Passing null also marks the center's one connection attempt as used, so a later
            // reload doesn't try to connect again.
            environment_->widgetCenter().useBus(nullptr);
            bus_.reset();
        };
        loop.now = [this] { return clock_->now(); };
        loop.step = [this]() -> std::optional<Date> {
            // Virtual time moves only when told to.
            if (clock_->isVirtual()) return std::nullopt;
            session_->runUntil(clock_->now());
            auto wake = session_->nextDue();
            // The end counts as a due moment too. With the next event due at 10:00 and the end at
            // 09:30, the loop is told 09:30; with neither, it gets no wake time.
            if (end_ && (!wake || *end_ < *wake)) wake = end_;
            return wake;
        };
        loop.finished = [this] { return ended(); };
        return loop.run();
    }

    // Answers one command line; false when the session is to end.
    bool handleLine(const std::string& line) {
        const auto answer = commands_->handle(line);
        // The answer is printed before the session ends, so a command that ends it can still be
        // answered.
        if (answer.line) print(*answer.line);
        return !answer.ends;
    }

    RunSettings settings_;
    SessionClock* clock_ = nullptr;
    std::unique_ptr<HostEnvironment> environment_;
    std::unique_ptr<HostSession> session_;
    std::unique_ptr<SessionCommands> commands_;
    std::unique_ptr<platform::activitykit::ActivityStore> activities_;
    std::shared_ptr<platform::notify::SessionBus> bus_;
    std::optional<Date> end_;
};

} // namespace

std::vector<std::pair<const HostedWidget*, WidgetFamily>> parsePlacement(const std::string& text) {
    // Only the first colon splits the text. Without one, find gives npos and the substr below
    // takes the whole text as the kind.
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const HostedWidget* widget = findWidget(kind);
    if (widget == nullptr) throw UsageError("--place: unknown widget kind \"" + kind + "\"");
    std::vector<std::pair<const HostedWidget*, WidgetFamily>> placements;
    if (colon == std::string::npos) {
        // A bare kind expands to one placement for each family the widget supports, in the
        // configuration's order.
        for (const auto family : widget->configuration.supportedFamilies) placements.emplace_back(widget, family);
        return placements;
    }
    const std::string familyName = text.substr(colon + 1);
    const auto family = platform::widgetkit::parseWidgetFamily(familyName);
    if (!family || !widget->configuration.supports(*family)) {
        throw UsageError("--place: " + kind + " is not offered in \"" + familyName + "\"");
    }
    placements.emplace_back(widget, *family);
    return placements;
}

int runSessionFront(const RunSettings& settings, const platform::cli::GlobalOptions& global) {
    Front front(settings, global);
    return front.run();
}

} // namespace host
