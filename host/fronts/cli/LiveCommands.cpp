/*
 * Registers the two long-running commands, run and serve, and turns their parsed options into the
 * settings of the front that carries each one out. Numbers and times are kept as text while
 * parsing; they are converted and range-checked in run, so an error can name its option. addTo has
 * to come first, then the app's parse, then run, since all three share one heap-allocated Options
 * object that the parser writes into. Both commands read placements and the reload budget through
 * the same helper, each with its own copy of the values.
 */
#include "host/fronts/cli/LiveCommands.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "host/fronts/run/RunFront.h"
#include "host/fronts/serve/ServeFront.h"
#include "host/render/Target.h"

namespace host {

using platform::cli::UsageError;

namespace {

// The options that place widgets and bound their reloads, taken by both commands.
struct SessionOptions {
    std::vector<std::string> places;
    // Text, not a number, so that read can report a bad value under the option's name. The default
    // must stand here before addTo runs, because capture_default_str copies it into the help at
    // registration.
    std::string budget = "72";

    void addTo(CLI::App& cmd) {
        cmd.add_option("--place", places, "Place a widget, in one family or each it offers (default: every widget)")
            ->type_name("KIND[:FAMILY]");
        cmd.add_option("--budget", budget, "Reloads a widget's own policy may bring in any 24 hours")
            ->type_name("N")
            ->capture_default_str();
    }

    // Adds to the settings it is given and throws a UsageError on a bad budget. Without --place
    // the loop does nothing and the placements stay as they came.
    void read(LiveSessionSettings& settings) const {
        for (const auto& place : places) {
            for (const auto& placement : parsePlacement(place)) {
                // One word can stand for several placements, so the same one may turn up twice;
                // the first keeps its position and later ones are dropped. If a kind offers
                // families A and B, asking for KIND:B and then KIND places B, then A.
                if (std::find(settings.placements.begin(), settings.placements.end(), placement) ==
                    settings.placements.end()) {
                    settings.placements.push_back(placement);
                }
            }
        }
        const std::int64_t budgetValue = platform::cli::parseInt64(budget, "--budget");
        // Checked while still signed: a negative number converted to std::size_t first would wrap
        // to a huge budget. Zero is refused too.
        if (budgetValue < 1 || budgetValue > 1'000'000) throw UsageError("--budget: must be 1...1000000");
        settings.budget = static_cast<std::size_t>(budgetValue);
    }
};

} // namespace

// The parser keeps references to these fields, so the object must not move or die between addTo
// and the end of parsing. Each command has its own SessionOptions, which keeps a value given to
// one from reaching the other.
struct LiveCommands::Options {
    CLI::App* run = nullptr;
    SessionOptions runSession;
    std::string until;
    std::string forSeconds;
    bool virtualClock = false;
    bool isolated = false;
    bool commands = false;

    CLI::App* serve = nullptr;
    SessionOptions serveSession;
    std::string port = "8765";
    std::string host = "127.0.0.1";
    std::vector<std::string> allowedHosts;
    std::string idleTimeout = "30";
    std::string tlsCertificate, tlsKey;
    bool serveCommands = false;
    bool printEvents = false;
};

LiveCommands::LiveCommands() : options_(std::make_unique<Options>()) {}
// Defined where Options is complete, as the unique_ptr's deleter requires.
LiveCommands::~LiveCommands() = default;

// Sets both subcommand pointers, which run dereferences without a null check, so it has to be
// called first.
void LiveCommands::addTo(CLI::App& app) {
    Options& o = *options_;
    o.run = app.add_subcommand(
        "run", "Run the host over time: place widgets, ask their providers as their reload policies say and as "
               "reloads are asked for on the session bus, and print every event as one JSON line. With "
               "--commands, also read JSON commands, one a line, from standard input: {\"tap\":{\"kind\",\"family\","
               "\"at\":[x,y]}}, {\"advance\":SECONDS}, {\"render\":{\"kind\",\"family\",\"out\",...}}, "
               "{\"tree\":{\"kind\",\"family\"}}, {\"quit\":true} (kind \"" +
                   liveActivityKind() +
                   "\" with \"presentation\" and \"activity\", an id). A tap on a play control hands its intent to "
                   "the app, which the session bus starts when none runs. Ends at --until/--for, on end of input or "
                   "quit (with --commands), or on Ctrl-C");
    o.runSession.addTo(*o.run);
    // The option is kept because --for names it in excludes. That exclusion works both ways, so a
    // session can be given an end time or a length, but not both.
    auto* untilOption = o.run->add_option("--until", o.until, "End the session at this time")->type_name("TIME");
    o.run->add_option("--for", o.forSeconds, "End the session after this many seconds")
        ->type_name("SECONDS")
        ->excludes(untilOption);
    o.run->add_flag("--virtual", o.virtualClock,
                    "Virtual time from --now, jumping from one due moment to the next (without --commands: a "
                    "day, unless --until or --for). The session still hears the session bus and reads the "
                    "activities afresh at every step, so its output depends on when other programs' signals "
                    "arrive; add --isolated for output that only its input decides");
    o.run->add_flag("--isolated", o.isolated,
                    "Hear nothing on the session bus, hand nothing to the app, and read the activities only at the "
                    "start: with --virtual the same input gives the same output");
    o.run->add_flag("--commands", o.commands, "Read commands from standard input and answer each on standard output");

    o.serve = app.add_subcommand(
        "serve", "Serve the live page of a host session: every placed widget on a home screen and a lock screen, "
                 "the Live Activity on the lock screen and in the Dynamic Island, redrawn as the session's events "
                 "come; a click is a tap. Prints the page's address on the first line of standard output. With "
                 "--commands, reads the run command's JSON commands (and \"quit\") from standard input and ends at "
                 "its end; ends on Ctrl-C, SIGTERM or SIGHUP");
    o.serveSession.addTo(*o.serve);
    o.serve->add_option("--port", o.port, "The port to listen on (0: any free port)")
        ->type_name("N")
        ->capture_default_str();
    o.serve
        ->add_option("--host", o.host,
                     "The address to listen on (or a name of it); one that is not loopback needs --allow-host")
        ->type_name("ADDRESS")
        ->capture_default_str();
    o.serve
        ->add_option("--allow-host", o.allowedHosts,
                     "A name the page answers to when other machines reach it (repeatable; the address listened "
                     "on always is): every other Host and Origin is refused, and a tap changes the store. Off "
                     "loopback the page needs the key its printed address carries")
        ->type_name("NAME");
    auto* certificate = o.serve
                            ->add_option("--tls-cert", o.tlsCertificate,
                                         "Serve HTTPS with this certificate (PEM, the chain after it); needs --tls-key")
                            ->type_name("FILE");
    auto* key = o.serve->add_option("--tls-key", o.tlsKey, "The certificate's private key (PEM), for --tls-cert")
                    ->type_name("FILE");
    // needs works in one direction only, so it is declared on both options: a certificate without
    // its key, or a key without its certificate, is then refused while parsing.
    certificate->needs(key);
    key->needs(certificate);
    o.serve
        ->add_option("--idle-timeout", o.idleTimeout,
                     "Seconds a connection may say nothing before it is closed (an open page's event stream "
                     "stays)")
        ->type_name("S")
        ->capture_default_str();
    o.serve->add_flag("--commands", o.serveCommands,
                      "Read commands from standard input and answer each on standard output, as run does (and "
                      "quit); its end ends the page");
    o.serve->add_flag("--events", o.printEvents, "Also print every session event as a JSON line");
}

// Absent means that neither command was given and nothing was done. Otherwise the front runs the
// whole session inside this call, and its exit code is returned.
std::optional<int> LiveCommands::run(const platform::cli::GlobalOptions& global) const {
    const Options& o = *options_;
    if (!o.run->parsed() && !o.serve->parsed()) return std::nullopt;
    // Check --now, --time-zone and --locale before anything runs.
    if (global.now) platform::cli::parseTime(*global.now, "--now");
    // The serve branch always returns or throws, so everything after it belongs to run.
    if (o.serve->parsed()) {
        ServeSettings settings;
        o.serveSession.read(settings.session);
        // A page should show an app's change at once: the reloads an app asks for together (within
        // microseconds of each other) still join into one request.
        settings.session.reloadDelay = 0.002;
        settings.session.handsOverWithoutWaiting = true;
        const std::int64_t port = platform::cli::parseInt64(o.port, "--port");
        // The range is tested on the 64-bit value, before the narrowing to int. Zero passes on
        // purpose: it asks for any free port.
        if (port < 0 || port > 65535) throw UsageError("--port: must be 0...65535");
        settings.port = static_cast<int>(port);
        settings.host = o.host;
        settings.allowedHosts = o.allowedHosts;
        const std::int64_t idle = platform::cli::parseInt64(o.idleTimeout, "--idle-timeout");
        // The upper bound is one day in seconds. Zero is refused, so it cannot be used to switch
        // the timeout off.
        if (idle < 1 || idle > 86400) throw UsageError("--idle-timeout: must be 1...86400 seconds");
        settings.idleTimeout = static_cast<unsigned>(idle);
        settings.tlsCertificate = o.tlsCertificate;
        settings.tlsKey = o.tlsKey;
        settings.readCommands = o.serveCommands;
        settings.printEvents = o.printEvents;
        return runServeFront(settings, global);
    }
    RunSettings settings;
    o.runSession.read(settings.session);
    // An empty text means the option was not given, and the session's end is then left as the
    // settings have it. The same holds for --for below.
    if (!o.until.empty()) settings.session.until = platform::cli::parseTime(o.until, "--until");
    if (!o.forSeconds.empty()) {
        const double seconds = platform::cli::parseReal(o.forSeconds, "--for");
        // Written as a negated range so that NaN is refused as well: each comparison with NaN is
        // false, which a test for below or above would let through. The limit is 366 days, 366 *
        // 86400 = 31622400 seconds, and both ends are allowed.
        if (!(seconds >= 0 && seconds <= 366.0 * 24 * 60 * 60)) {
            throw UsageError("--for: \"" + o.forSeconds + "\" is not 0...31622400 seconds");
        }
        settings.session.forSeconds = seconds;
    }
    // The remaining flags are copied as they are. The clock and isolation belong to the session,
    // while reading commands is a matter for the front around it.
    settings.session.virtualClock = o.virtualClock;
    settings.session.isolated = o.isolated;
    settings.commands = o.commands;
    return runSessionFront(settings, global);
}

} // namespace host
