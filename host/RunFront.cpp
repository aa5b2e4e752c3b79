#include "host/RunFront.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <iostream>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "app/AppBus.h"
#include "host/HostSession.h"
#include "host/SessionCommands.h"
#include "platform/notify/SessionBus.h"

namespace host {

using platform::cli::UsageError;
using platform::foundation::Date;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

constexpr double day = 24 * 60 * 60;
// A command line longer than this is refused, not kept growing.
constexpr std::size_t maximumCommandLength = 1 << 20;

void print(const Json& line) {
    platform::cli::printJson(line);
}

// Drives one session: its events and the answers to commands, one JSON line each.
class Front {
public:
    Front(const RunSettings& settings, const platform::cli::GlobalOptions& global) : settings_(settings) {
        const Date start =
            global.now ? platform::cli::parseTime(*global.now, "--now") : platform::foundation::SystemClock().now();
        auto clock = settings.virtualClock ? SessionClock::makeVirtual(start)
                                           : SessionClock::makeReal(global.now ? std::optional(start) : std::nullopt);
        clock_ = clock.get();
        environment_ = std::make_unique<HostEnvironment>(global, std::move(clock));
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
        commands_ = std::make_unique<SessionCommands>(*session_, *clock_, end_);
        activities_ = std::make_unique<platform::activitykit::ActivityStore>(
            platform::activitykit::ActivityStore::defaultFile(), false);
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
        return runReal();
    }

private:
    void connectBus() {
        bus_ = platform::notify::SessionBus::connect();
        if (bus_ && !bus_->subscribe(HostWidgetCenter::reloadSignal(), [this](const std::optional<std::string>& kind) {
                if (kind) session_->reloadKind(*kind, RequestReason::reload);
            })) {
            bus_.reset();
        }
        if (bus_ && !bus_->subscribe(platform::activitykit::ActivityStore::changeSignal(),
                                     [this](const std::optional<std::string>&) { session_->refreshActivities(); })) {
            bus_.reset();
        }
        if (!bus_) {
            std::cerr << "metronome-widgets: no session bus: reloads asked for by other processes are not heard\n";
            return;
        }
        environment_->widgetCenter().useBus(bus_);
    }

    bool ended() const { return end_ && clock_->now() >= *end_; }

    bool callApp(const char* member, const std::string& argument) {
        return bus_ && bus_->call(app::bus::name, app::bus::objectPath, app::bus::interface, member, argument,
                                  std::chrono::milliseconds(500));
    }

    int runVirtual() {
        if (!settings_.commands) {
            session_->runUntil(*end_);
            return 0;
        }
        std::string line;
        while (!ended() && std::getline(std::cin, line)) {
            if (!handleLine(line)) return 0;
        }
        return 0;
    }

    int runReal() {
        // Ctrl-C and a polite kill end the session between steps, never in the middle of one.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
        std::string input;
        for (;;) {
            if (bus_ && !bus_->dispatch()) {
                std::cerr << "metronome-widgets: the session bus went away: reloads from other processes are no longer "
                             "heard\n";
                environment_->widgetCenter().useBus(nullptr);
                bus_.reset();
            }
            session_->runUntil(clock_->now());
            if (ended()) return 0;

            std::vector<pollfd> fds;
            fds.push_back({signalFd, POLLIN, 0});
            if (settings_.commands) fds.push_back({STDIN_FILENO, POLLIN, 0});
            if (bus_) fds.push_back({bus_->fileDescriptor(), bus_->pollEvents(), 0});
            std::optional<Date> wake = session_->nextDue();
            if (end_ && (!wake || *end_ < *wake)) wake = end_;
            int timeout = -1;
            if (wake) {
                const double seconds = wake->timeIntervalSince(clock_->now());
                // At most a minute at a time; a moment that is not finite waits that minute.
                if (std::isnan(seconds) || seconds >= 60) {
                    timeout = 60'000;
                } else {
                    timeout = seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000));
                }
            }
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                std::cerr << "metronome-widgets: waiting failed\n";
                return 1;
            }
            if (fds[0].revents & POLLIN) return 0;
            if (settings_.commands && fds[1].revents) {
                char buffer[4096];
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0) return 0; // end of input
                input.append(buffer, static_cast<std::size_t>(n));
                std::size_t newline;
                while ((newline = input.find('\n')) != std::string::npos) {
                    const std::string line = input.substr(0, newline);
                    input.erase(0, newline + 1);
                    session_->runUntil(clock_->now());
                    if (!handleLine(line)) return 0;
                }
                if (input.size() > maximumCommandLength) {
                    print(Json::object({{"error", "a command line is longer than 1 MiB"}}));
                    input.clear();
                }
            }
        }
    }

    // Answers one command line; false when the session is to end.
    bool handleLine(const std::string& line) {
        const auto answer = commands_->handle(line);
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
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const HostedWidget* widget = findWidget(kind);
    if (widget == nullptr) throw UsageError("--place: unknown widget kind \"" + kind + "\"");
    std::vector<std::pair<const HostedWidget*, WidgetFamily>> placements;
    if (colon == std::string::npos) {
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
