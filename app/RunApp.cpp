/*
 * Runs the app in the foreground: commands read as JSON lines, calls from the session bus and due
 * heartbeats all become calls on one AppSession, whose reports are printed as JSON lines. Front
 * takes the store's lock and opens what the session works on; its run() then connects the bus,
 * starts the session, loops and quits it. The bus is optional and can go away during a run, so the
 * senders look for it each time. With the virtual clock no bus is connected, and `advance` moves
 * the time.
 */
#include "app/RunApp.h"

#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetBPMSignal.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "app/AppSession.h"
#include "platform/notify/SessionBus.h"
#include "platform/runloop/ForegroundLoop.h"
#include "platform/store/SQLiteUserDefaults.h"

namespace app {

using platform::cli::CommandError;
using platform::foundation::Date;
using platform::json::Json;

namespace {

// One `run` per store: an advisory lock on a file of the app's own folder, held while it runs.
class StoreLock {
public:
    explicit StoreLock(const std::filesystem::path& directory) {
        std::error_code ignored;
        // A failure here needs no report of its own: without the folder, the open below fails and
        // throws.
        std::filesystem::create_directories(directory, ignored);
        const auto file = directory / "metronome-app.lock";
        // Close-on-exec matters because a flock belongs to the open file, so a program started
        // from here would otherwise inherit it and could hold the lock after the app is gone.
        fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw CommandError("cannot open " + file.string());
        // Does not wait: a second run gets its error at once.
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            // The destructor does not run for an object whose constructor throws, so the
            // descriptor is closed by hand.
            close(fd_);
            throw CommandError("another `metronome-app run` is using the store " + directory.string());
        }
    }
    // Closing the descriptor releases the lock. The file itself stays for the next run.
    ~StoreLock() { close(fd_); }
    // A copy would close the same descriptor a second time.
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// Owns everything one run needs and joins the session to its input, output and bus.
class Front {
public:
    Front(const RunAppSettings& settings, const platform::cli::GlobalOptions& global)
        : settings_(settings), lock_(global.storeDirectory()),
          suite_(platform::store::suiteFile(global.storeDirectory(), std::string(metronome::appGroupSuiteName)),
                 platform::store::SQLiteUserDefaults::Options{.createDirectory = true}),
          activities_(metronome::activityStoreFile(), true), calendars_(global.calendars()) {
        const std::optional<Date> start =
            global.now ? std::optional(platform::cli::parseTime(*global.now, "--now")) : std::nullopt;
        // The virtual clock needs a definite start, so without --now it takes the system's present
        // time.
        clock_ = settings.virtualClock ? platform::runloop::SessionClock::makeVirtual(
                                             start.value_or(platform::foundation::SystemClock().now()))
                                       : platform::runloop::SessionClock::makeReal(start);
        // Counted on the session's own clock: started at 12:00:00 with 90 seconds, the run ends at
        // 12:01:30 of that clock, whatever the real time is.
        if (settings.forSeconds) end_ = clock_->now() + *settings.forSeconds;
    }

    int run() {
        connectBus();
        AppSession::Hooks hooks;
        hooks.report = [](const Json& line) { platform::cli::printJson(line); };
        // The hooks look at bus_ when called, not when made, since it can be reset during the run;
        // without a bus they send nothing.
        hooks.reload = [this](std::string_view kind) {
            if (bus_) bus_->emit(metronome::reloadTimelinesSignal(), std::string(kind));
        };
        hooks.activityChanged = [this](const std::string& id) {
            if (bus_) bus_->emit(metronome::activitiesChangedSignal(), id);
        };
        app_ = std::make_unique<AppSession>(suite_, activities_, *clock_, *calendars_, AppSession::Settings{},
                                            std::move(hooks));
        app_->start();
        const int code = runLoop();
        // Quitting stops a playing metronome, so that its practice run is folded into the
        // statistics, and ends the Live Activity.
        app_->quit();
        return code;
    }

private:
    void connectBus() {
        // Without a bus, the app still works on the store; it says so once.
        if (settings_.virtualClock) return;
        bus_ = platform::notify::SessionBus::connect();
        if (bus_) {
            const auto tempo = platform::notify::busSignal(metronome::MetronomeWidgetBPMSignal::notificationName);
            // Both registrations must succeed. If either fails the bus is dropped whole, and the
            // message below is the same as for no bus at all.
            const bool ok =
                tempo && bus_->subscribe(*tempo, [this](const std::optional<std::string>&) { app_->tempoChanged(); }) &&
                bus_->serveObject(metronome::appBus::objectPath,
                                  [this](const std::string& interface, const std::string& member,
                                         const std::optional<std::string>& argument) {
                                      return answerCall(interface, member, argument);
                                  });
            if (!ok) bus_.reset();
        }
        if (!bus_) {
            std::cerr << "metronome-app: no session bus: the widgets will not hear the app, nor the app them\n";
            return;
        }
        // Asked for last, so that whoever finds the name also finds the object already served.
        // Being refused is not fatal: the bus stays connected for signals.
        if (!bus_->requestName(metronome::appBus::name)) {
            std::cerr << "metronome-app: another app holds " << metronome::appBus::name
                      << " on the session bus; links go there\n";
        }
    }

    // Calls from the host: a link or widget URL to open, an intent it performed.
    bool answerCall(const std::string& interface, const std::string& member,
                    const std::optional<std::string>& argument) {
        // False means the call was not one of ours: another interface, an unknown member or a
        // missing argument.
        if (interface != metronome::appBus::interface) return false;
        if (member == metronome::appBus::openURL && argument) {
            app_->open(*argument);
            return true;
        }
        if (member == metronome::appBus::performIntent && argument) {
            // The Live Activity's button runs in the app's process; other intents leave their
            // request in the store, which the app takes now.
            if (*argument == "ToggleMetronomeLiveActivityIntent") {
                app_->toggleFromActivity();
            } else {
                app_->takePendingAction();
            }
            return true;
        }
        return false;
    }

    // Moves virtual time to `target`, writing each heartbeat at its moment.
    void advanceTo(Date target) {
        // The next due time is asked for again after each heartbeat, because the heartbeat moves
        // it. If the last one was at 0 s and the interval were 60 s, a target of 150 s would stop
        // the clock at 60 and 120, then at 150. One due exactly at the target is still written;
        // while stopped nothing is due and the clock goes straight there.
        while (const auto due = app_->nextDue()) {
            if (*due > target) break;
            clock_->moveTo(*due);
            app_->runUntil(*due);
        }
        clock_->moveTo(target);
    }

    // Waits for input, the bus and (in real time) the next heartbeat.
    int runLoop() {
        platform::runloop::ForegroundLoop loop;
        loop.readInput = true;
        loop.onLine = [this](const std::string& line) { return handle(line); };
        // A getter rather than a pointer, as bus_ becomes null once the bus is lost.
        loop.bus = [this] { return bus_.get(); };
        loop.onBusLost = [this] {
            std::cerr << "metronome-app: the session bus went away\n";
            bus_.reset();
        };
        loop.driveSession(
            *clock_, end_, [this](Date moment) { app_->runUntil(moment); }, [this] { return app_->nextDue(); });
        return loop.run();
    }

    // One command; false when the app is to quit.
    bool handle(const std::string& line) {
        // Whatever a command throws becomes an error line, and the session goes on to the next
        // command.
        try {
            const auto command =
                platform::cli::parseJsonCommand(line, "play, stop, bpm, preset, open, toggle, pending, advance, quit");
            if (!command) return true;
            const auto& [name, value] = *command;
            if (name == "quit") return false;
            if (name == "play") {
                app_->play();
            } else if (name == "stop") {
                app_->stop();
            } else if (name == "toggle") {
                app_->toggleFromActivity();
            } else if (name == "pending") {
                app_->takePendingAction();
            } else if (name == "bpm") {
                // 120.5 or "120" is refused here, while an integer out of range is let through and
                // clamped by setTempo.
                if (!value.is_number_integer()) throw std::invalid_argument("bpm must be an integer");
                app_->setTempo(value.get<std::int64_t>());
            } else if (name == "preset") {
                const auto id = value.is_string() ? metronome::UUID::parse(value.get<std::string>()) : std::nullopt;
                if (!id) throw std::invalid_argument("preset must be a preset's UUID");
                // Also starts playing, unlike a preset opened by link. An id that parses but
                // matches no preset is reported by the session, not thrown.
                app_->preset(*id, true);
            } else if (name == "open") {
                if (!value.is_string()) throw std::invalid_argument("open must be a URL");
                app_->open(value.get<std::string>());
            } else if (name == "advance") {
                if (!clock_->isVirtual())
                    throw std::invalid_argument("advance needs the virtual clock (run --virtual)");
                // The condition is written as a negated range so that a NaN, which fails every
                // comparison, is refused too.
                if (!value.is_number() || !(value.get<double>() >= 0 && value.get<double>() <= 31'622'400)) {
                    throw std::invalid_argument("advance: seconds must be 0...31622400");
                }
                Date target = clock_->now() + value.get<double>();
                // Time never passes the end of the run: with the end at 90 s, advancing 50 s from
                // 60 s stops at 90 s, not 110 s.
                if (end_ && *end_ < target) target = *end_;
                advanceTo(target);
                platform::cli::printJson(Json::object({{"at", clock_->now().isoString()}, {"advanced", value}}));
            } else {
                throw std::invalid_argument("unknown command \"" + name + "\"");
            }
        } catch (const std::exception& e) {
            platform::cli::printJson(Json::object({{"error", e.what()}}));
        }
        return true;
    }

    RunAppSettings settings_;
    // Declared before the store, so it is taken before the store is opened and released after it
    // is closed.
    StoreLock lock_;
    platform::store::SQLiteUserDefaults suite_;
    platform::activitykit::ActivityStore activities_;
    std::unique_ptr<platform::foundation::CalendarSource> calendars_;
    std::unique_ptr<platform::runloop::SessionClock> clock_;
    // Empty when the run has no time limit.
    std::optional<Date> end_;
    std::unique_ptr<platform::notify::SessionBus> bus_;
    // Holds references to the store, activities, calendars and clock, so it must stay declared
    // after them to be destroyed first.
    std::unique_ptr<AppSession> app_;
};

} // namespace

// Errors from setting up, such as a lock already held, pass through to the caller as exceptions.
int runApp(const RunAppSettings& settings, const platform::cli::GlobalOptions& global) {
    Front front(settings, global);
    return front.run();
}

} // namespace app
