// metronome-app: a stand-in for the metronome app. It writes the app-group store exactly as the
// app would, and gives raw typed access to any key so that odd values can be planted.

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/Places/MetronomeWidgetKind.h"
#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetBPMSignal.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "app/ActivityCommand.h"
#include "app/AppSession.h"
#include "app/Practice.h"
#include "app/Publish.h"
#include "app/RunApp.h"
#include "app/StoreValueJson.h"
#include "platform/cli/CommandLine.h"
#include "platform/foundation/Trace.h"
#include "platform/notify/SessionBus.h"
#include "platform/store/SQLiteUserDefaults.h"
#include "platform/store/StoreLocation.h"

namespace {

using metronome::MetronomeWidgetStore;
using metronome::StoreKeys::onboardingCompleted;
using metronome::StoreKeys::practiceLiveHeartbeatAt;
using platform::cli::CommandError;
using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;
using platform::store::SQLiteUserDefaults;
using platform::store::Value;

// The app owns the app-group container, so it creates the folder on its first write.
std::unique_ptr<SQLiteUserDefaults> openSuite(const GlobalOptions& global) {
    // publish, heartbeat, set, practice and stats reach this only after their own arguments are
    // parsed, so a mistyped time or number ends the command before the store is opened. Keep that
    // order when adding a command.
    const auto file = platform::store::suiteFile(global.storeDirectory(), std::string(metronome::appGroupSuiteName));
    return std::make_unique<SQLiteUserDefaults>(file, SQLiteUserDefaults::Options{.createDirectory = true});
}

// The store reports a failed write by returning false, which is easy to drop. This turns it into a
// CommandError naming the file. Commands that reload widgets call it first, so no widget is asked
// to read a change that was not stored.
void requireWritten(bool written, const SQLiteUserDefaults& suite) {
    if (!written) throw CommandError("cannot write the store " + suite.file().string());
}

// A command that shows what is stored says so when the store cannot be read, rather than
// showing it as empty (the widgets themselves read such a store as holding nothing).
void requireReadable(SQLiteUserDefaults& suite) {
    // Asked before a read, and again in another form after it: this one speaks of the store as a
    // whole, requireReadWhole of the read just made. The keep, get and dump paths need both.
    platform::cli::requireReadable(suite.readProblem(), "the store", suite.file());
}
// After a read: what it found is what is stored, not what a damaged file let it see (the file
// may be damaged past the rows `requireReadable` looks at).
void requireReadWhole(SQLiteUserDefaults& suite) {
    // Call it straight after the read it vouches for, before the next one: a later read may
    // replace what lastReadProblem says about the earlier. That is why `pending --keep` calls it
    // twice, once for each key.
    platform::cli::requireReadable(suite.lastReadProblem(), "the store", suite.file());
}

// As the app does after it changed what widgets show: asks the host to reload those kinds. With no
// session bus no host can hear it, and nothing is said.
void reloadWidgets(std::initializer_list<std::string_view> kinds) {
    // The connection is made for this one call and dropped on return, since the command ends soon
    // after. `run` does not come through here; it sends the same signal over the bus connection it
    // keeps open.
    const auto bus = platform::notify::SessionBus::connect();
    platform::foundation::trace("connected");
    if (!bus) return;
    // A bus that refuses is as none: no host hears it, and nothing is said.
    for (const auto kind : kinds) (void)bus->emit(metronome::reloadTimelinesSignal(), std::string(kind));
    platform::foundation::trace("asked for reloads");
}

namespace Kind = metronome::MetronomeWidgetKind;
// What the snapshot shows: the tempo and playing state, the presets.
constexpr std::initializer_list<std::string_view> snapshotKinds{Kind::control, Kind::presets, Kind::lockScreen};

// Options stay as text until changes() parses them, with empty meaning not given. That keeps "not
// given" apart from a real value such as 0, which matters because a field left out must keep what
// the stored snapshot has.
struct PublishCommand {
    CLI::App* cmd = nullptr;
    std::string bpm, timeSignature, presetsFile, totalPresets, activePreset, endsAt, endsIn, updatedAt;
    bool playing = false, stopped = false, samplePresets = false, replace = false;

    // CLI11 keeps references to these members and fills them in while parsing. The struct must
    // therefore stay where it is, neither moved nor destroyed, from this call until the command
    // has run. The same holds for the other command structs.
    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("publish", "Publish a snapshot of the metronome's state, as the app does");
        cmd->add_flag("--replace", replace,
                      "Write over a stored snapshot that cannot be read (its fields not given become the sample's)");
        cmd->add_option("--bpm", bpm, "Tempo in beats per minute")->type_name("N");
        auto* playingFlag = cmd->add_flag("--playing", playing, "The metronome plays");
        // Two flags that exclude each other give three cases: playing, stopped, or neither. With
        // neither, the stored playing state is left as it is, which a single flag could not
        // express.
        cmd->add_flag("--stopped", stopped, "The metronome is stopped")->excludes(playingFlag);
        cmd->add_option("--time-signature", timeSignature, "Time signature, e.g. 3/4")->type_name("TOP/BOTTOM");
        auto* sample = cmd->add_flag("--sample-presets", samplePresets, "Use the three sample presets");
        cmd->add_option("--presets", presetsFile, "JSON file holding an array of presets (see below)")
            ->type_name("FILE")
            ->excludes(sample);
        // The footer is a function, not a text, so CLI11 builds it only when help is shown, and
        // the schema's path is not looked up on an ordinary publish.
        cmd->footer([] {
            return std::string("A presets file is a JSON array of presets, in the app's order, for example\n") +
                   R"([{"id":"6F1C2A4E-8B0D-4C1E-9A57-3D2B1E0F4A6C","displayName":"Warm-up","bpm":80,)" +
                   R"("timeSignatureTop":4,"timeSignatureBottom":4,"subdivisionImageName":"Subdivisions/4_1",)" +
                   R"("accents":[2,1,1,1]}])" +
                   "\nwith one accent level per beat (0, 1 and 2 are drawn as a hollow, a filled and a taller dot). "
                   "Its "
                   "JSON Schema: " +
                   platform::cli::schemaFile("presets.schema.json");
        });
        cmd->add_option("--total-presets", totalPresets, "How many presets the user has in all")->type_name("N");
        cmd->add_option("--active-preset", activePreset, "The active preset's id, or none")->type_name("UUID");
        auto* at = cmd->add_option("--ends-at", endsAt, "When a timed playback ends, or none")->type_name("TIME");
        // Counted from the command's own clock, so it follows --now: with --now at 12:00:00,
        // `--ends-in 90` gives 12:01:30. It excludes --ends-at because both fill playbackEndsAt.
        cmd->add_option("--ends-in", endsIn, "A timed playback ends this many seconds from now")
            ->type_name("SECONDS")
            ->excludes(at);
        cmd->add_option("--updated-at", updatedAt, "When the snapshot was written (default: now)")->type_name("TIME");
    }

    // Every argument is read before the store is touched.
    app::SnapshotChanges changes(metronome::Date now) const {
        // Starts with no field set, and only the options given are filled in. What remains unset
        // is taken from the base snapshot when run() applies the changes.
        app::SnapshotChanges c;
        if (!bpm.empty()) c.bpm = platform::cli::parseInt64(bpm, "--bpm");
        if (playing) c.isPlaying = true;
        if (stopped) c.isPlaying = false;
        if (!timeSignature.empty()) c.timeSignature = app::parseTimeSignature(timeSignature);
        // The sample presets are made with a clock fixed at `now`, so they belong to the same
        // moment as the rest of the snapshot and do not depend on the system's time.
        if (samplePresets)
            c.presets = metronome::MetronomeWidgetSnapshot::sample(platform::foundation::FixedClock(now)).presets;
        if (!presetsFile.empty()) c.presets = app::readPresetsFile(presetsFile);
        if (!totalPresets.empty()) c.totalPresetCount = platform::cli::parseInt64(totalPresets, "--total-presets");
        // There are three outcomes to keep apart: not given leaves the field untouched, "none"
        // assigns an empty optional as the new value, which clears the active preset, and a UUID
        // sets it. Anything else is a usage error.
        if (!activePreset.empty()) {
            if (activePreset == "none") {
                c.activePresetID = std::optional<metronome::UUID>();
            } else if (auto id = metronome::UUID::parse(activePreset)) {
                c.activePresetID = id;
            } else {
                throw UsageError("--active-preset: \"" + activePreset + "\" is not a UUID");
            }
        }
        if (!endsAt.empty()) {
            // The empty optional is spelled out with its type so that both branches agree, and a
            // parsed time becomes a filled one. As with the active preset, "none" is a change in
            // itself and not the same as leaving the option out.
            c.playbackEndsAt =
                endsAt == "none" ? std::optional<metronome::Date>() : platform::cli::parseTime(endsAt, "--ends-at");
        }
        if (!endsIn.empty()) c.playbackEndsAt = now + platform::cli::parseReal(endsIn, "--ends-in");
        if (!updatedAt.empty()) c.updatedAt = platform::cli::parseTime(updatedAt, "--updated-at");
        return c;
    }

    int run(const GlobalOptions& global) const {
        const auto clock = global.clock();
        // The clock is read once, and this moment serves both --ends-in and the time handed to
        // applyChanges. Two readings could differ by a little and make the stored times disagree.
        const auto now = clock->now();
        const auto c = changes(now);
        auto suite = openSuite(global);
        // Declared outside the update because the callback fills it in and the command prints it
        // after the write has succeeded.
        metronome::MetronomeWidgetSnapshot written;
        // Read, change and write in one transaction, so that nothing written meanwhile is lost.
        const bool ok = suite->update(metronome::StoreKeys::snapshot, [&](const std::optional<Value>& stored) {
            // Stays empty in three cases: nothing is stored, the stored value is not of type Data,
            // or its bytes do not decode. The check below treats the first differently from the
            // other two.
            std::optional<metronome::MetronomeWidgetSnapshot> base;
            if (stored && std::holds_alternative<platform::store::Data>(*stored)) {
                base = MetronomeWidgetStore::decodeSnapshot(std::get<platform::store::Data>(*stored));
            }
            // The fields not given come from the stored snapshot: one that cannot be read would
            // lose them all (the user's presets among them) to the sample's.
            if (stored && !base && !replace) {
                throw CommandError(
                    "the stored snapshot cannot be read; nothing was written (--replace writes over it)");
            }
            written = app::applyChanges(base.value_or(metronome::MetronomeWidgetSnapshot::sample(*clock)), c, now);
            auto data = MetronomeWidgetStore::encodeSnapshot(written);
            if (!data) throw UsageError("the snapshot cannot be written as JSON");
            return platform::store::Change::set(std::move(*data));
        });
        // A refusal inside the callback leaves as an exception and never gets here. This catches
        // the other failure, where the change was made up but the store did not take it.
        requireWritten(ok, *suite);
        platform::foundation::trace("written");
        // Must come after the update has returned: a widget that reloads at once would otherwise
        // read the previous snapshot.
        reloadWidgets(snapshotKinds);
        // Prints the merged snapshot, with the fields kept from the stored one or from the sample,
        // and not just those given on the command line.
        platform::cli::printJson(Json(written));
        return 0;
    }
};

struct HeartbeatCommand {
    CLI::App* cmd = nullptr;
    std::string at;
    bool clear = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("heartbeat", "Store the practice heartbeat (Unix seconds), or clear it");
        auto* atOption = cmd->add_option("--at", at, "The heartbeat's time (default: now)")->type_name("TIME");
        cmd->add_flag("--clear", clear, "Remove the heartbeat")->excludes(atOption);
    }

    // Sets or removes a single key and, unlike `practice start`, asks for no reload. A widget
    // takes the change into account when it next reads the store.
    int run(const GlobalOptions& global) const {
        const auto clock = global.clock();
        const auto time = at.empty() ? clock->now() : platform::cli::parseTime(at, "--at");
        auto suite = openSuite(global);
        if (clear) {
            requireWritten(suite->remove(practiceLiveHeartbeatAt), *suite);
        } else {
            // Stored as a number of seconds since 1970 and not as the store's date type. For
            // example, 2025-06-02T00:00:00Z becomes 1748822400.
            requireWritten(suite->set(practiceLiveHeartbeatAt, Value(time.timeIntervalSince1970())), *suite);
        }
        return 0;
    }
};

struct OnboardingCommand {
    CLI::App* cmd = nullptr;
    std::string state;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("onboarding", "Mark onboarding as done, or reset it");
        // CLI11 turns away any other word before run() is called, which is why run() can take
        // everything that is not "done" to be "reset".
        cmd->add_option("STATE", state, "done or reset")->required()->check(CLI::IsMember({"done", "reset"}));
    }

    int run(const GlobalOptions& global) const {
        auto suite = openSuite(global);
        if (state == "done") {
            requireWritten(suite->set(onboardingCompleted, Value(true)), *suite);
        } else {
            // Reset removes the key instead of storing false, which leaves the store as it is
            // before onboarding was ever marked as done.
            requireWritten(suite->remove(onboardingCompleted), *suite);
        }
        // One kind more than snapshotKinds: the practice widget depends on onboarding too, so it
        // has to be named here.
        reloadWidgets({Kind::control, Kind::presets, Kind::practice, Kind::lockScreen});
        return 0;
    }
};

struct SetCommand {
    CLI::App* cmd = nullptr;
    std::string key, dataFile, data, string, boolean, integer, real, date;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("set", "Store one typed value under a key");
        cmd->add_option("KEY", key, "The key")->required();
        auto* group = cmd->add_option_group("value", "The value, exactly one of");
        group->add_option("--data-file", dataFile, "Data: the bytes of a file")->type_name("F");
        group->add_option("--data", data, "Data: the UTF-8 bytes of a text")->type_name("TEXT");
        group->add_option("--string", string, "A string")->type_name("S");
        group->add_option("--bool", boolean, "A boolean")->type_name("true|false");
        group->add_option("--integer", integer, "A 64-bit integer")->type_name("N");
        group->add_option("--real", real, "A real number (nan, inf and -inf too)")->type_name("X");
        group->add_option("--date", date, "A date")->type_name("TIME");
        // Exactly one value option may be given; none or two is a usage error. value() relies on
        // this, since it takes the first option it finds and falls through to --date without
        // looking for it.
        group->require_option(1);
    }

    Value value() const {
        if (!dataFile.empty()) {
            return platform::foundation::dataFromString(platform::cli::readInputFile(dataFile, "--data-file"));
        }
        // Asks whether the option was given and not whether its text is empty, because empty text
        // is a value of its own here: `--data ""` stores zero bytes and `--string ""` an empty
        // string.
        if (cmd->get_option_group("value")->get_option("--data")->count() > 0) {
            return platform::foundation::dataFromString(data);
        }
        if (cmd->get_option_group("value")->get_option("--string")->count() > 0) return string;
        // An option taking a word and not a flag, so that false can be stored as well as true.
        // Only these two exact spellings pass; "1" or "True" is refused.
        if (!boolean.empty()) {
            if (boolean != "true" && boolean != "false") {
                throw UsageError("--bool: \"" + boolean + "\" is neither true nor false");
            }
            return boolean == "true";
        }
        if (!integer.empty()) return platform::cli::parseInt64(integer, "--integer");
        // The extra argument lets nan, inf and -inf through. The other parseReal calls in this
        // file leave it out, since their options are durations.
        if (!real.empty()) return platform::cli::parseReal(real, "--real", true);
        return platform::cli::parseTime(date, "--date");
    }

    int run(const GlobalOptions& global) const {
        // Built before the store is opened, so a value that does not parse or a file that cannot
        // be read leaves the store alone. The write itself asks for no reload, whatever the key.
        const Value v = value();
        auto suite = openSuite(global);
        requireWritten(suite->set(key, v), *suite);
        return 0;
    }
};

struct PracticeCommand {
    CLI::App* start = nullptr;
    CLI::App* stop = nullptr;
    std::string at;

    void addTo(CLI::App& app) {
        auto* practice = app.add_subcommand("practice", "Start or stop a practice run, as the app does");
        // One of start and stop must be given, and not both. run() can then test start alone and
        // take the other case for stop.
        practice->require_subcommand(1);
        start = practice->add_subcommand("start", "Store the run's start and a heartbeat (Unix seconds)");
        stop = practice->add_subcommand("stop", "Fold the run into the statistics by day and clear its time stamps");
        // Both subcommands fill the same member. That works because only one of them can be parsed
        // in a single call.
        for (auto* cmd : {start, stop}) cmd->add_option("--at", at, "When (default: now)")->type_name("TIME");
    }

    int run(const GlobalOptions& global) const {
        const auto clock = global.clock();
        const auto time = at.empty() ? clock->now() : platform::cli::parseTime(at, "--at");
        const auto calendars = global.calendars();
        auto suite = openSuite(global);
        if (start->parsed()) {
            requireWritten(app::startPracticeRun(*suite, time), *suite);
        } else {
            // Stopping needs a calendar where starting does not: the run's seconds are filed under
            // days, and the calendar settles where one day ends and the next begins.
            const auto outcome =
                app::stopPracticeRun(*suite, time, metronome::PracticeWeekSummary::weekCalendar(calendars->current()));
            // The order matters: a failed write is reported first, as nothing else in the outcome
            // counts then. A problem comes next and also fails the command, while a note only goes
            // to standard error and the exit code stays 0.
            requireWritten(outcome.written, *suite);
            if (outcome.problem) throw CommandError(*outcome.problem);
            if (outcome.note) std::cerr << "metronome-app: " << *outcome.note << '\n';
        }
        // The run and its heartbeat: the practice widget's totals, and whether the metronome is live.
        reloadWidgets({Kind::control, Kind::presets, Kind::practice, Kind::lockScreen});
        return 0;
    }
};

struct StatsCommand {
    CLI::App* cmd = nullptr;
    std::vector<std::string> pairs;
    bool clear = false;

    void addTo(CLI::App& app) {
        auto* stats = app.add_subcommand("stats", "The practice statistics");
        stats->require_subcommand(1);
        cmd = stats->add_subcommand("set", "Store exactly these days' practice seconds (all others are removed)");
        auto* days = cmd->add_option("DAY=SECONDS", pairs, "e.g. 2025-06-02=1800");
        cmd->add_flag("--clear", clear, "Store no days at all")->excludes(days);
    }

    int run(const GlobalOptions& global) const {
        // Without this, a bare `stats set` would go on with an empty table and wipe every stored
        // day. Emptying the statistics has to be asked for with --clear.
        if (pairs.empty() && !clear) throw UsageError("give at least one DAY=SECONDS, or --clear");
        metronome::PracticeStats stats;
        for (const auto& pair : pairs) {
            // Splits at the first equals sign: in "2025-06-02=1800" it is at index 10, giving the
            // day "2025-06-02" and the text "1800". Text without a sign, or starting with one as
            // in "=1800", is refused.
            const auto equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw UsageError("\"" + pair + "\" is not DAY=SECONDS");
            }
            const std::string day = pair.substr(0, equals);
            // The key the widget reads: a calendar day written YYYY-MM-DD.
            if (!app::isDayKey(day)) throw UsageError("\"" + day + "\" is not a day written YYYY-MM-DD");
            // The day is passed as the name to use in the error, as other calls pass the option's
            // name, so a bad number is reported against its day.
            const std::int64_t seconds = platform::cli::parseInt64(pair.substr(equals + 1), day);
            if (seconds < 0) throw UsageError(day + ": seconds must not be negative");
            // A day given twice keeps the later figure; the two are not added. Zero is accepted
            // and stored as an entry of its own.
            stats[day] = seconds;
        }
        // Opened only once every pair has passed, so one bad pair among several leaves all the
        // stored days as they were. The write then replaces the whole table under its single key.
        auto suite = openSuite(global);
        requireWritten(
            suite->set(metronome::StoreKeys::practiceStats, MetronomeWidgetStore::encodePracticeStats(stats)), *suite);
        reloadWidgets({Kind::practice});
        return 0;
    }
};

struct PendingCommand {
    CLI::App* cmd = nullptr;
    bool keep = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("pending", "Print the pending action and its subplace as JSON, and take them");
        cmd->add_flag("--keep", keep, "Leave them in the store");
    }

    int run(const GlobalOptions& global) const {
        auto suite = openSuite(global);
        // Looking without taking changes nothing, so it needs no transaction. It does need the
        // checks, or an unreadable store would be printed as one with no pending action.
        if (keep) {
            requireReadable(*suite);
            const auto action = suite->object(metronome::StoreKeys::pendingAction);
            requireReadWhole(*suite);
            const auto subplace = suite->object(metronome::StoreKeys::pendingActionSubplace);
            requireReadWhole(*suite);
            platform::cli::printJson(app::pendingJson(action, subplace));
            return 0;
        }
        // Read, printed and removed in one transaction: an action the extension records meanwhile
        // is never lost, and one that could not be printed stays in the store (the transaction
        // is rolled back when printing fails).
        const bool ok = suite->transaction([&](platform::store::UserDefaults::Transaction& t) {
            const auto action = t.object(metronome::StoreKeys::pendingAction);
            const auto subplace = t.object(metronome::StoreKeys::pendingActionSubplace);
            // Printing has to stay ahead of the two removals and inside the transaction: an
            // exception from here undoes the whole step, so the action can still be taken by a
            // later call.
            platform::cli::printJson(app::pendingJson(action, subplace));
            t.remove(metronome::StoreKeys::pendingAction);
            t.remove(metronome::StoreKeys::pendingActionSubplace);
        });
        // The JSON may already be on standard output when this fails. The error and exit code then
        // tell the caller that the action was not taken out of the store.
        requireWritten(ok, *suite);
        return 0;
    }
};

struct ListenCommand {
    CLI::App* cmd = nullptr;
    std::string count, timeout;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("listen", "Print a line for every tempo-change notification heard on the session bus");
        cmd->add_option("--count", count, "Stop after this many")->type_name("N");
        cmd->add_option("--timeout", timeout, "Stop after this many seconds")->type_name("SECONDS");
    }

    // Takes no global options, since it reads and writes nothing in the store. It needs a session
    // bus, and having none is an error here, whereas reloadWidgets passes over it.
    int run() const {
        std::optional<std::int64_t> wanted;
        if (!count.empty()) {
            wanted = platform::cli::parseInt64(count, "--count");
            if (*wanted < 1) throw UsageError("--count: must be at least 1");
        }
        std::optional<std::chrono::milliseconds> limit;
        if (!timeout.empty()) {
            const double seconds = platform::cli::parseReal(timeout, "--timeout");
            // The upper bound also keeps the conversion below in range: 1e9 seconds is 1e12
            // milliseconds, which fits easily in 64 bits. Fractions are cut to whole milliseconds,
            // so 0.25 becomes 250.
            if (seconds < 0 || seconds > 1e9) throw UsageError("--timeout: must be between 0 and 1e9 seconds");
            limit = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
        }
        const std::string name(metronome::MetronomeWidgetBPMSignal::notificationName);
        const auto bus = platform::notify::SessionBus::connect();
        if (!bus) throw CommandError("no session bus to listen on");
        std::int64_t heard = 0;
        // The "listening" line goes to standard error, which keeps standard output to one line per
        // notification. A script can wait for it before it causes a tempo change.
        const bool finished = bus->listen(
            *platform::notify::busSignal(name), [&] { std::cerr << "listening for " << name << std::endl; },
            [&](const std::optional<std::string>&) {
                // Ended with endl to flush at once: through a pipe the lines would otherwise sit
                // in the buffer, and a reader would not see them as they happen.
                std::cout << name << std::endl;
                ++heard;
                // Returning true keeps listening. With `--count 2` the first notification gives 1
                // < 2 and goes on, the second gives 2 < 2 and stops. Without a count it goes on
                // until the timeout, if there is one.
                return !wanted || heard < *wanted;
            },
            limit);
        // Running out of time is a failure only when a count was asked for and not reached. With
        // --timeout alone, the timeout is the expected end and the exit code is 0.
        if (!finished && wanted && heard < *wanted) {
            throw CommandError("heard " + std::to_string(heard) + " of " + std::to_string(*wanted) +
                               " notifications before the timeout");
        }
        return 0;
    }
};

// Not to be confused with app::RunCommand, the variant holding one line of input. This struct
// checks the options of `run` and turns them into RunAppSettings; the app itself runs in runApp.
struct RunCommand {
    CLI::App* cmd = nullptr;
    bool virtualClock = false;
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
        auto* bus = cmd->add_flag("--activated", activated,
                                  "Started by the session bus to perform an intent (the service file's way): the "
                                  "store comes with the request, standard input is not read, and the app ends once "
                                  "stopped and idle for --idle-exit seconds, or when the bus goes");
        // Tied to --activated because only an app the bus started ends by being idle. The default
        // is kept as text, so it goes through the same parsing and range check as a given value.
        cmd->add_option("--idle-exit", idleExit, "With --activated: seconds stopped and idle before it ends")
            ->type_name("SECONDS")
            ->capture_default_str()
            ->needs(bus);
    }

    int run(const GlobalOptions& global) const {
        app::RunAppSettings settings;
        settings.virtualClock = virtualClock;
        settings.activated = activated;
        settings.isolated = isolated;
        settings.play = play;
        settings.noInput = noInput;
        // An isolated app never connects, and an activated one cannot start without a bus.
        // Refusing the pair here gives a usage error in place of a failure about a missing bus
        // later on.
        if (activated && isolated) throw UsageError("--activated: the bus started it; it cannot be --isolated");
        const double idle = platform::cli::parseReal(idleExit, "--idle-exit");
        // Written as "not within the range" so that a NaN is refused too: every comparison with
        // NaN is false, and `idle < 0 || idle > 86'400` would let it through. The limit is one
        // day, 24 × 3600 seconds.
        if (!(idle >= 0 && idle <= 86'400)) throw UsageError("--idle-exit: must be 0...86400 seconds");
        settings.idleExit = idle;
        // Left unset when not given, because the default depends on the clock: the app then uses 0
        // in virtual time and random identifiers in real time. An explicit 0 fixes the identifiers
        // in real time as well.
        if (!seed.empty()) {
            const std::int64_t n = platform::cli::parseInt64(seed, "--seed");
            if (n < 0) throw UsageError("--seed: must be 0 or more");
            settings.seed = static_cast<std::uint64_t>(n);
        }
        if (!forSeconds.empty()) {
            const double seconds = platform::cli::parseReal(forSeconds, "--for");
            // The limit is 366 days of 86,400 seconds, which makes 31,622,400. Zero is allowed and
            // puts the end at the very moment the app starts.
            if (!(seconds >= 0 && seconds <= 31'622'400)) throw UsageError("--for: must be 0...31622400 seconds");
            settings.forSeconds = seconds;
        }
        // The result is dropped on purpose: this only checks the text. The app parses --now again,
        // but not before it has set up its activity store, so a bad time is better refused here.
        if (global.now) platform::cli::parseTime(*global.now, "--now");
        return app::runApp(settings, global);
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
        // With no bus, a failed outcome is made up by hand, so that the code below handles it like
        // a call nobody answered. The call itself waits for one second at most.
        const auto call =
            bus ? bus->call(metronome::appBus::name, metronome::appBus::objectPath, metronome::appBus::interface,
                            metronome::appBus::openURL, url, std::chrono::milliseconds(1000))
                : platform::notify::SessionBus::CallOutcome{false, {}, "no session bus", std::nullopt};
        // Worked out here from the link alone and not reported back by the app, so the screen is
        // printed even when no app is running.
        const auto opened = app::openedScreen(url);
        Json out = Json::object({{"url", url}, {"screen", opened.screen}, {"handedToApp", call.answered}});
        // An unanswered call adds an error to the output, but the command still returns 0. A
        // script has to look at handedToApp to know whether the link arrived.
        if (!call.answered) out["error"] = call.errorMessage;
        if (opened.subplace) out["subplace"] = *opened.subplace;
        if (opened.preset) out["preset"] = opened.preset->uuidString();
        platform::cli::printJson(out);
        return 0;
    }
};

// Shared by `remove` and `get`, which both take just a key. It has no run() of its own; what each
// does with the key is written out in main.
struct KeyCommand {
    CLI::App* cmd = nullptr;
    std::string key;

    void addTo(CLI::App& app, const std::string& name, const std::string& description) {
        cmd = app.add_subcommand(name, description);
        cmd->add_option("KEY", key, "The key")->required();
    }
};

} // namespace

int main(int argc, char** argv) {
    platform::foundation::trace("started");
    CLI::App app{"metronome-app: a stand-in for the metronome app, writing the shared app-group store",
                 "metronome-app"};
    app.require_subcommand(1);
    GlobalOptions global(metronome::appGroupLocation());
    global.addTo(app);

    // The command objects are locals of main so that they outlive the parsing, which writes into
    // them, and the callback below, which reads them by reference.
    PublishCommand publish;
    publish.addTo(app);
    HeartbeatCommand heartbeat;
    heartbeat.addTo(app);
    OnboardingCommand onboarding;
    onboarding.addTo(app);
    SetCommand set;
    set.addTo(app);
    KeyCommand remove, get;
    remove.addTo(app, "remove", "Remove a key");
    get.addTo(app, "get", "Print a key's type and value as JSON");
    auto* dump = app.add_subcommand("dump", "Print every key's type and value, sorted, as one JSON array");
    PendingCommand pending;
    pending.addTo(app);
    PracticeCommand practice;
    practice.addTo(app);
    StatsCommand stats;
    stats.addTo(app);
    ListenCommand listen;
    listen.addTo(app);
    app::ActivityCommand activity;
    activity.addTo(app);
    RunCommand runCommand;
    runCommand.addTo(app);
    OpenCommand open;
    open.addTo(app);

    // The callback runs after parsing and its result becomes the exit code. Its return type is
    // deduced, so each branch must return a plain int. Errors are thrown from the commands and
    // left for platform::cli::run to deal with.
    return platform::cli::run(app, argc, argv, [&] {
        // Comes before every command, so it also applies to `listen` and `open`, which do not use
        // the store themselves.
        global.requireStoreFolder();
        if (publish.cmd->parsed()) return publish.run(global);
        if (heartbeat.cmd->parsed()) return heartbeat.run(global);
        if (onboarding.cmd->parsed()) return onboarding.run(global);
        if (set.cmd->parsed()) return set.run(global);
        if (pending.cmd->parsed()) return pending.run(global);
        // PracticeCommand has no single command to test, so both of its subcommands are asked.
        if (practice.start->parsed() || practice.stop->parsed()) return practice.run(global);
        if (stats.cmd->parsed()) return stats.run(global);
        if (listen.cmd->parsed()) return listen.run();
        if (activity.parsed()) return activity.run(global);
        if (runCommand.cmd->parsed()) return runCommand.run(global);
        if (open.cmd->parsed()) return open.run();
        if (remove.cmd->parsed()) {
            auto suite = openSuite(global);
            requireWritten(suite->remove(remove.key), *suite);
            return 0;
        }
        if (get.cmd->parsed()) {
            auto suite = openSuite(global);
            requireReadable(*suite);
            const auto value = suite->object(get.key);
            requireReadWhole(*suite);
            platform::cli::printJson(app::storeValueJson(get.key, value));
            return 0;
        }
        if (dump->parsed()) {
            auto suite = openSuite(global);
            requireReadable(*suite);
            const auto entries = suite->dictionaryRepresentation();
            // Checked before anything is printed, so a store damaged partway through ends in an
            // error and not in a shorter list that looks complete.
            requireReadWhole(*suite);
            // Made an array from the start so that an empty store prints [] and not null.
            Json all = Json::array();
            for (const auto& [key, value] : entries) all.push_back(app::storeValueJson(key, value));
            platform::cli::printJson(all);
            return 0;
        }
        // Parsing requires a subcommand, so this is reached only if one was added above without a
        // branch here. A new command needs both.
        return platform::cli::usageExitCode;
    });
}
