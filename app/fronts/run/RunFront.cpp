#include "app/fronts/run/RunFront.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetBPMSignal.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "app/core/AppSession.h"
#include "app/core/WidgetReloads.h"
#include "app/fronts/run/IntentRequest.h"
#include "app/fronts/run/RunCommands.h"
#include "platform/foundation/Json.h"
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
        std::filesystem::create_directories(directory, ignored);
        const auto file = directory / "metronome-app.lock";
        fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw CommandError("cannot open " + file.string());
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            close(fd_);
            throw CommandError("another `metronome-app run` is using the store " + directory.string());
        }
    }
    ~StoreLock() { close(fd_); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// Identifiers from a seed (splitmix64), in the form of random ones (version 4): the same seed
// gives the same activities.
class SeededIDs {
public:
    explicit SeededIDs(std::uint64_t seed) : state_(seed) {}

    metronome::UUID next() {
        metronome::UUID::Bytes bytes{};
        for (std::size_t half = 0; half < 2; ++half) {
            std::uint64_t word = mix();
            for (std::size_t i = 0; i < 8; ++i, word >>= 8) bytes[half * 8 + i] = static_cast<std::uint8_t>(word);
        }
        bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
        bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
        return metronome::UUID(bytes);
    }

private:
    std::uint64_t mix() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// The app group the app runs on, held for as long as it runs.
struct OpenStore {
    explicit OpenStore(const std::filesystem::path& folder)
        : directory(folder), lock(folder),
          suite(platform::store::suiteFile(folder, std::string(metronome::appGroupSuiteName)),
                platform::store::SQLiteUserDefaults::Options{.createDirectory = true}) {}

    std::filesystem::path directory;
    StoreLock lock;
    platform::store::SQLiteUserDefaults suite;
};

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
}

using CallAnswer = platform::notify::SessionBus::CallAnswer;

CallAnswer refused(std::string message) {
    return {CallAnswer::Kind::refused, std::move(message), std::nullopt};
}

class Front {
public:
    Front(const RunAppSettings& settings, const platform::cli::GlobalOptions& global)
        : settings_(settings), defaultStore_(global.storeDirectory()),
          activities_(std::make_unique<platform::activitykit::ActivityStore>(metronome::activityStoreFile(), true)),
          calendars_(global.calendars()) {
        const std::optional<Date> start =
            global.now ? std::optional(platform::cli::parseTime(*global.now, "--now")) : std::nullopt;
        clock_ = settings.virtualClock ? platform::runloop::SessionClock::makeVirtual(
                                             start.value_or(platform::foundation::SystemClock().now()))
                                       : platform::runloop::SessionClock::makeReal(start);
        if (settings.forSeconds) end_ = clock_->now() + *settings.forSeconds;
        // A virtual app makes the same identifiers for the same input.
        const auto seed = settings.seed           ? settings.seed
                          : settings.virtualClock ? std::optional<std::uint64_t>(0)
                                                  : std::nullopt;
        if (seed) ids_.emplace(*seed);
        lastCall_ = clock_->now();
    }

    int run() {
        // From the start: a stop signal that comes while the app opens its store and bus stops it
        // as cleanly as one that comes later.
        platform::runloop::ForegroundLoop::holdStopSignals();
        // An output whose reader went away (`run | head`) fails its write instead of killing the
        // app mid-run: the app then stops as it does on SIGTERM (see say()).
        std::signal(SIGPIPE, SIG_IGN);
        // Without a bus the app works on the store alone, and says so; one the bus started ends below.
        if (!settings_.isolated) (void)connectBus();
        if (settings_.activated) {
            if (!bus_) throw CommandError("started by the session bus to perform an intent, but there is no bus");
            if (!ownsName_) throw CommandError(std::string("another app holds ") + metronome::appBus::name);
        } else {
            openApp(defaultStore_);
            if (settings_.play) app_->play();
        }
        const int code = runLoop();
        // A practice run the store never took is a failure of the whole run.
        if (app_ && !app_->quit()) return 1;
        return code;
    }

private:
    // Opens the store, and starts the app on it. Throws CommandError when another app holds it.
    void openApp(const std::filesystem::path& folder) {
        auto store = std::make_unique<OpenStore>(folder);
        AppSession::Hooks hooks;
        hooks.report = [this](const Json& line) { say(line); };
        // A bus that refuses a signal is lost: the loop finds it so, and once it is back asks for
        // every reload again.
        hooks.reload = [this](std::string_view kind) {
            if (bus_) (void)bus_->emit(metronome::reloadTimelinesSignal(), std::string(kind));
        };
        hooks.activityChanged = [this](const std::string& id) {
            if (bus_) (void)bus_->emit(metronome::activitiesChangedSignal(), id);
        };
        hooks.warn = [](const std::string& message) { std::cerr << "metronome-app: " << message << '\n'; };
        if (ids_) hooks.newID = [this] { return ids_->next(); };
        AppSession::Settings settings;
        if (!clock_->isVirtual()) {
            settings.steadySeconds = [] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            };
        }
        auto app =
            std::make_unique<AppSession>(store->suite, *activities_, *clock_, *calendars_, settings, std::move(hooks));
        store->suite.whenWritableAgain([session = app.get()] { session->storeWritable(); });
        app->start();
        // Kept once started; a store that failed is let go, so that the next call may try again.
        store_ = std::move(store);
        app_ = std::move(app);
    }

    // Without a bus, the app still works on the store; it says so (unless `quietly`). False without one.
    [[nodiscard]] bool connectBus(bool quietly = false) {
        bus_ = platform::notify::SessionBus::connect();
        if (bus_) {
            const auto tempo = platform::notify::busSignal(metronome::MetronomeWidgetBPMSignal::notificationName);
            const bool ok = tempo &&
                            bus_->subscribe(*tempo,
                                            [this](const std::optional<std::string>&) {
                                                if (app_) app_->tempoChanged();
                                            }) &&
                            bus_->serveObject(metronome::appBus::objectPath,
                                              [this](const std::string& interface, const std::string& member,
                                                     const std::optional<std::string>& argument) {
                                                  return answerCall(interface, member, argument);
                                              });
            if (!ok) bus_.reset();
        }
        if (!bus_) {
            if (!quietly) {
                std::cerr << "metronome-app: no session bus: the widgets will not hear the app, nor the app them\n";
            }
            return false;
        }
        ownsName_ = bus_->requestName(metronome::appBus::name);
        if (!ownsName_ && !settings_.activated) {
            std::cerr << "metronome-app: another app holds " << metronome::appBus::name
                      << " on the session bus; links go there\n";
        }
        return true;
    }

    // Calls from the host: a link or widget URL to open, an intent the system runs in the app.
    CallAnswer answerCall(const std::string& interface, const std::string& member,
                          const std::optional<std::string>& argument) {
        if (interface != metronome::appBus::interface || !argument) return {};
        lastCall_ = clock_->now();
        try {
            if (member == metronome::appBus::openURL) {
                if (!app_) openApp(defaultStore_);
                app_->open(*argument);
                return {CallAnswer::Kind::done, {}, std::nullopt};
            }
            if (member == metronome::appBus::performIntent) return performIntent(*argument);
        } catch (const std::exception& e) {
            return refused(e.what());
        }
        return {};
    }

    // An intent the system runs in the app (IntentRequest). One taken up after the host stopped
    // waiting for it is refused unperformed: the host has told its user that the app did not answer.
    CallAnswer performIntent(const std::string& argument) {
        const double steadyNow =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        const auto [type, parameters, store, activities, late] = readIntentRequest(argument, steadyNow);
        if (late) {
            std::cerr << "metronome-app: an intent came after the host stopped waiting for it; not performed\n";
            return refused("the request came after the host stopped waiting for it");
        }
        if (!app_) {
            // Started for this call: the system's activities are where the host keeps them.
            if (activities && *activities != activities_->file()) {
                activities_ = std::make_unique<platform::activitykit::ActivityStore>(*activities, true);
            }
            openApp(store.value_or(defaultStore_));
        }
        if (store && !sameFolder(*store, store_->directory)) {
            return refused("this app runs on the store " + store_->directory.string() + ", not " + store->string());
        }
        const auto performed = app_->performIntent(type, parameters);
        if (!performed) return refused("the app does not perform " + type);
        // The answer says whether what it did was written: a host must not show as done what the
        // store did not take.
        Json answer = Json::object({{"saved", !performed->unsaved}});
        if (performed->unsaved) answer["error"] = *performed->unsaved;
        return {CallAnswer::Kind::done, {}, platform::json::serialize(answer)};
    }

    // Moves virtual time to `target`, writing each heartbeat at its moment.
    void advanceTo(Date target) {
        while (const auto due = app_->nextDue()) {
            if (*due > target) break;
            clock_->moveTo(*due);
            app_->runUntil(*due);
        }
        clock_->moveTo(target);
    }

    // When an app the bus started goes away: once it has been stopped, and asked nothing, for a
    // while.
    std::optional<Date> idleEnd() const {
        if (!settings_.activated || (app_ && app_->snapshot().isPlaying)) return std::nullopt;
        return lastCall_ + settings_.idleExit;
    }

    // Waits for input, the bus and (in real time) the next heartbeat.
    int runLoop() {
        platform::runloop::ForegroundLoop loop;
        loop.readInput = !settings_.activated && !settings_.noInput;
        loop.onLine = [this](const std::string& line) { return handle(line); };
        loop.bus = [this] { return bus_.get(); };
        loop.onBusLost = [this] {
            std::cerr << "metronome-app: the session bus went away (trying again)\n";
            bus_.reset();
        };
        // An app the bus started ends with it; any other joins the bus again when it is back, takes
        // its name again, and asks the widgets to read what changed meanwhile.
        if (!settings_.activated && !settings_.isolated) {
            loop.reconnectBus = [this] {
                platform::notify::SessionBus::forgetStall();
                if (!connectBus(true)) return false;
                std::cerr << "metronome-app: the session bus is back\n";
                // A tempo a widget stored while the bus was down was heard by no one: read before
                // the app next publishes, so that its own older tempo is not written over it.
                if (app_) app_->tempoChanged();
                // Refused: the bus is lost again, the next dispatch finds it so, and this is asked
                // again when it is back.
                for (const auto kind : kindsToReload(StoreChange::anything)) {
                    (void)bus_->emit(metronome::reloadTimelinesSignal(), std::string(kind));
                }
                return true;
            };
        }
        // In real time the store's file is looked at every second as well, idle or not: one put in
        // its place (a backup restored) is followed before readers take this process's journal
        // for the new file's.
        const bool watchStore = !clock_->isVirtual();
        loop.driveSession(
            *clock_, end_,
            [this, watchStore](Date moment) {
                if (watchStore && store_) store_->suite.followReplacedFile();
                if (app_) app_->runUntil(moment);
            },
            [this, watchStore] {
                std::optional<Date> next = app_ ? app_->nextDue() : std::nullopt;
                if (const auto idle = idleEnd(); idle && (!next || *idle < *next)) next = idle;
                if (const Date look = clock_->now() + 1; watchStore && store_ && (!next || look < *next)) next = look;
                return next;
            });
        // An app the bus started ends with the bus, or once idle.
        loop.finished = [this, ended = loop.finished] {
            if (ended() || outputGone_) return true;
            if (!settings_.activated) return false;
            const auto idle = idleEnd();
            return !bus_ || (idle && clock_->now() >= *idle);
        };
        return loop.run();
    }

    // What the app says, a JSON line on standard output. Once a line cannot be written (its
    // reader went away) nothing more is said, and the loop ends as on SIGTERM: playing stops, the
    // run is folded in and the activity ended.
    void say(const Json& line) {
        if (outputGone_) return;
        try {
            platform::cli::printJson(line);
        } catch (const CommandError&) {
            outputGone_ = true;
        }
    }

    // One command; false when the app is to quit. A bad one is answered, and the app goes on.
    bool handle(const std::string& line) {
        try {
            const auto command = readRunCommand(line, clock_->isVirtual());
            if (!command) return true;
            if (std::holds_alternative<command::Quit>(*command)) return false;
            std::visit([this](const auto& c) { perform(c); }, *command);
        } catch (const platform::foundation::Error& e) {
            say(errorLine(e));
        } catch (const std::exception& e) {
            // Whatever else failed the command: said all the same, and the app goes on.
            say(Json::object({{"error", e.what()}}));
        }
        return !outputGone_;
    }

    void perform(command::Play) { app_->play(); }
    void perform(command::Stop) { app_->stop(); }
    void perform(command::Toggle) { app_->toggleFromActivity(); }
    void perform(command::TakePending) { app_->takePendingAction(); }
    void perform(const command::SetTempo& c) { app_->setTempo(c.bpm); }
    // A preset the app does not have is said in its own line.
    void perform(const command::PlayPreset& c) { app_->preset(c.id, true); }
    void perform(const command::Open& c) { app_->open(c.url); }
    void perform(const command::Advance& c) {
        Date target = clock_->now() + c.seconds;
        if (end_ && *end_ < target) target = *end_;
        advanceTo(target);
        say(Json::object({{"at", clock_->now().isoString()}, {"advanced", c.written}}));
    }
    // Never performed: it ends the loop before.
    void perform(command::Quit) {}

    RunAppSettings settings_;
    std::filesystem::path defaultStore_;
    std::unique_ptr<OpenStore> store_;
    std::unique_ptr<platform::activitykit::ActivityStore> activities_;
    std::unique_ptr<platform::foundation::CalendarSource> calendars_;
    std::unique_ptr<platform::runloop::SessionClock> clock_;
    std::optional<Date> end_;
    std::optional<SeededIDs> ids_;
    Date lastCall_;
    std::unique_ptr<platform::notify::SessionBus> bus_;
    bool ownsName_ = false;
    // Standard output can no longer be written.
    bool outputGone_ = false;
    std::unique_ptr<AppSession> app_;
};

} // namespace

int runApp(const RunAppSettings& settings, const platform::cli::GlobalOptions& global) {
    Front front(settings, global);
    return front.run();
}

} // namespace app
