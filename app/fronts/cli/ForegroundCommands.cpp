/*
 * Defines the run and open commands, which deal with the app as a running process. RunCommand
 * gathers its options, checks them and hands them to runApp as settings; OpenCommand passes a link
 * to an app already on the session bus and prints the result. Each struct owns the variables its
 * options are bound to, and its cmd pointer is set by addTo, so addTo has to come before parsing
 * and run after it.
 */
#include "app/fronts/cli/ForegroundCommands.h"

#include <chrono>
#include <string>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "app/core/OpenedScreen.h"
#include "app/fronts/run/RunFront.h"
#include "platform/foundation/Json.h"
#include "platform/notify/SessionBus.h"

namespace app {

using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;

namespace {

struct RunCommand {
    CLI::App* cmd = nullptr;
    bool virtualClock = false;
    // Kept as text, like idleExit and seed, and parsed in run: empty can then mean not given, and
    // a bad number is reported under its option's name.
    std::string forSeconds;
    bool activated = false;
    std::string idleExit = "60";
    bool isolated = false;
    std::string seed;
    bool play = false;
    bool noInput = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand(
            "run", "Run the app in the foreground: it publishes the metronome's state, writes the heartbeat while "
                   "playing, drives the Live Activity, hears the widgets' tempo changes and takes their pending "
                   "actions, and opens the links the host hands it. Commands, one JSON object a line on standard "
                   "input: {\"play\":true}, {\"stop\":true}, {\"bpm\":N}, {\"preset\":UUID}, {\"open\":URL}, "
                   "{\"toggle\":true}, {\"pending\":true}, {\"advance\":SECONDS} (with --virtual), {\"quit\":true}. "
                   "It performs the intents the system runs in its process (play/stop and preset toggles, the Live "
                   "Activity's button) when the host hands them over on the session bus. "
                   "Prints what it does as JSON lines; ends on end of input, quit or Ctrl-C (stopping playback)");
        cmd->add_flag("--virtual", virtualClock, "Virtual time from --now, moved on by advance");
        cmd->add_option("--for", forSeconds, "End after this many seconds")->type_name("SECONDS");
        cmd->add_flag("--play", play, "Start playing at once");
        cmd->add_flag("--no-input", noInput,
                      "Read no commands from standard input: run until Ctrl-C, a polite kill or the end of --for");
        cmd->add_flag("--isolated", isolated,
                      "Hear nothing and say nothing on the session bus (with --virtual: the same input gives the "
                      "same output, whatever else runs)");
        cmd->add_option("--seed", seed,
                        "Make the activities' identifiers from this number instead of at random (default with "
                        "--virtual: 0)")
            ->type_name("N");
        // The pointer is kept so that --idle-exit can require this flag: the parser refuses an
        // idle time without --activated.
        auto* bus = cmd->add_flag("--activated", activated,
                                  "Started by the session bus to perform an intent (the service file's way): the "
                                  "store comes with the request, standard input is not read, and the app ends once "
                                  "stopped and idle for --idle-exit seconds, or when the bus goes");
        cmd->add_option("--idle-exit", idleExit, "With --activated: seconds stopped and idle before it ends")
            ->type_name("SECONDS")
            ->capture_default_str()
            ->needs(bus);
    }

    // Checks every option before runApp starts, so a usage error comes before the app has done
    // anything. The exit code is runApp's.
    int run(const GlobalOptions& global) const {
        RunAppSettings settings;
        settings.virtualClock = virtualClock;
        settings.activated = activated;
        settings.isolated = isolated;
        settings.play = play;
        settings.noInput = noInput;
        if (activated && isolated) throw UsageError("--activated: the bus started it; it cannot be --isolated");
        const double idle = platform::cli::parseReal(idleExit, "--idle-exit");
        // The range is tested in the positive and then negated so that NaN is refused too:
        // comparisons with it are false, and idle < 0 || idle > 86400 would let it through. The
        // default of 60 also passes through here when --activated is not given.
        if (!(idle >= 0 && idle <= 86'400)) throw UsageError("--idle-exit: must be 0...86400 seconds");
        settings.idleExit = idle;
        if (!seed.empty()) {
            const std::int64_t n = platform::cli::parseInt64(seed, "--seed");
            // Must come before the cast, which would wrap a negative number round: -1 would become
            // 18446744073709551615.
            if (n < 0) throw UsageError("--seed: must be 0 or more");
            settings.seed = static_cast<std::uint64_t>(n);
        }
        if (!forSeconds.empty()) {
            const double seconds = platform::cli::parseReal(forSeconds, "--for");
            // The upper end equals 366 days of 86400 seconds. Zero is allowed, and the negated
            // form refuses NaN as above.
            if (!(seconds >= 0 && seconds <= 31'622'400)) throw UsageError("--for: must be 0...31622400 seconds");
            settings.forSeconds = seconds;
        }
        // The parsed time is dropped; the call is made for its check alone, so that a malformed
        // --now is reported before the app runs.
        if (global.now) platform::cli::parseTime(*global.now, "--now");
        return runApp(settings, global);
    }
};

struct OpenCommand {
    CLI::App* cmd = nullptr;
    std::string url;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("open", "Open a link in the running app (as a desktop opens metronome:// links), and "
                                         "print what it opens");
        cmd->add_option("URL", url, "A link, e.g. metronome://presets")->required();
    }

    int run() const {
        const auto bus = platform::notify::SessionBus::connect();
        // Without a bus an unanswered outcome is built by hand, so the code below treats no bus
        // and no answer alike and differs only in the message it prints.
        const auto call =
            bus ? bus->call(metronome::appBus::name, metronome::appBus::objectPath, metronome::appBus::interface,
                            metronome::appBus::openURL, url, std::chrono::milliseconds(1000))
                : platform::notify::SessionBus::CallOutcome{false, {}, "no session bus", std::nullopt};
        // The screen is worked out here from the link and not taken from the app's reply, so it is
        // printed even when no app answered.
        const auto opened = openedScreen(url);
        Json out = Json::object({{"url", url}, {"screen", opened.screen}, {"handedToApp", call.answered}});
        if (!call.answered) out["error"] = call.errorMessage;
        if (opened.subplace) out["subplace"] = *opened.subplace;
        if (opened.preset) out["preset"] = opened.preset->uuidString();
        platform::cli::printJson(out);
        // An unanswered call is not a failure of the command: handedToApp is false, "error" says
        // why, and the exit code is still 0.
        return 0;
    }
};

} // namespace

struct ForegroundCommands::Commands {
    RunCommand run;
    OpenCommand open;
};

// The two commands live on the heap, so the addresses their options are bound to stay the same
// until parsing is done.
ForegroundCommands::ForegroundCommands() : commands_(std::make_unique<Commands>()) {}
ForegroundCommands::~ForegroundCommands() = default;

void ForegroundCommands::addTo(CLI::App& app) {
    commands_->run.addTo(app);
    commands_->open.addTo(app);
}

std::optional<int> ForegroundCommands::run(const GlobalOptions& global) const {
    // The cmd pointers are null until addTo has run, so this must not be called before it.
    if (commands_->run.cmd->parsed()) return commands_->run.run(global);
    if (commands_->open.cmd->parsed()) return commands_->open.run();
    return std::nullopt;
}

} // namespace app
