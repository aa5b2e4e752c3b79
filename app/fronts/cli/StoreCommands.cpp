/*
 * Gives the command line access to the store one key at a time: writing, removing and printing
 * typed values, and taking the pending action. The commands share the store that `openSuite` opens
 * from the global options, and each opens it anew for its one operation. Writes are followed by
 * `requireWritten`; plain reads are framed by `requireReadable` before and `requireReadWhole`
 * after, with printing last. `addTo` must run before parsing, since `run` follows the subcommand
 * pointers it sets.
 */
#include "app/fronts/cli/StoreCommands.h"

#include <string>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "app/core/StoreValueJson.h"
#include "app/fronts/cli/AppStore.h"
#include "platform/foundation/Json.h"

namespace app {

using metronome::StoreKeys::onboardingCompleted;
using metronome::StoreKeys::practiceLiveHeartbeatAt;
using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;
using platform::store::Value;

namespace {

struct HeartbeatCommand {
    CLI::App* cmd = nullptr;
    std::string at;
    bool clear = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("heartbeat", "Store the practice heartbeat (Unix seconds), or clear it");
        auto* atOption = cmd->add_option("--at", at, "The heartbeat's time (default: now)")->type_name("TIME");
        // `--clear` and `--at` exclude each other, so a time that was typed is never silently
        // ignored.
        cmd->add_flag("--clear", clear, "Remove the heartbeat")->excludes(atOption);
    }

    int run(const GlobalOptions& global) const {
        const auto clock = global.clock();
        const auto time = at.empty() ? clock->now() : platform::cli::parseTime(at, "--at");
        auto suite = openSuite(global);
        if (clear) {
            requireWritten(suite->remove(practiceLiveHeartbeatAt), *suite);
        } else {
            // Stored as a real number of seconds since 1970, so fractions of a second can be kept.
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
        // CLI11 refuses any other word while parsing, which lets `run` take everything but `done`
        // as `reset`.
        cmd->add_option("STATE", state, "done or reset")->required()->check(CLI::IsMember({"done", "reset"}));
    }

    int run(const GlobalOptions& global) const {
        auto suite = openSuite(global);
        if (state == "done") {
            requireWritten(suite->set(onboardingCompleted, Value(true)), *suite);
        } else {
            // Resetting removes the key and does not store false, so the store is left without an
            // entry for it.
            requireWritten(suite->remove(onboardingCompleted), *suite);
        }
        reloadWidgets(StoreChange::anything);
        return 0;
    }
};

// The typed options are held as text and turned into one `Value` by `value`, whose branches decide
// the stored type: `--string 5` stores a string, `--integer 5` an integer.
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
        // Exactly one option of the group is required, so `value` never has to choose between two.
        group->require_option(1);
    }

    Value value() const {
        if (!dataFile.empty()) {
            return platform::foundation::dataFromString(platform::cli::readInputFile(dataFile, "--data-file"));
        }
        // Asks whether the option was given and not whether its text is empty, because empty data
        // is a value worth storing. Testing `data.empty()` would let `--data ""` fall through to
        // the branches below. The same holds for `--string`.
        if (cmd->get_option_group("value")->get_option("--data")->count() > 0) {
            return platform::foundation::dataFromString(data);
        }
        if (cmd->get_option_group("value")->get_option("--string")->count() > 0) return string;
        if (!boolean.empty()) {
            // Only these two spellings are accepted; `yes`, `1` or `True` end in a usage error.
            if (boolean != "true" && boolean != "false") {
                throw UsageError("--bool: \"" + boolean + "\" is neither true nor false");
            }
            return boolean == "true";
        }
        if (!integer.empty()) return platform::cli::parseInt64(integer, "--integer");
        // The last argument goes with this option's promise to take nan, inf and -inf; the other
        // calls that read a real number leave it out.
        if (!real.empty()) return platform::cli::parseReal(real, "--real", true);
        return platform::cli::parseTime(date, "--date");
    }

    int run(const GlobalOptions& global) const {
        // The value is read before the store is opened, so a bad number or an unreadable input
        // file leaves the store untouched.
        const Value v = value();
        auto suite = openSuite(global);
        requireWritten(suite->set(key, v), *suite);
        return 0;
    }
};

// Holds the parsing shared by the subcommands that take just a key. What they do with it is in
// `StoreCommands::run`, which tells them apart by their own `cmd`.
struct KeyCommand {
    CLI::App* cmd = nullptr;
    std::string key;

    void addTo(CLI::App& app, const std::string& name, const std::string& description) {
        cmd = app.add_subcommand(name, description);
        cmd->add_option("KEY", key, "The key")->required();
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
        if (keep) {
            requireReadable(*suite);
            const auto action = suite->object(metronome::StoreKeys::pendingAction);
            // Checked after each of the two reads, and before printing, so that a failure in the
            // first is not passed over by going on to the second.
            requireReadWhole(*suite);
            const auto subplace = suite->object(metronome::StoreKeys::pendingActionSubplace);
            requireReadWhole(*suite);
            platform::cli::printJson(pendingJson(action, subplace));
            return 0;
        }
        // Read, printed and removed in one transaction: an action the extension records meanwhile
        // is never lost, and one that could not be printed stays in the store (the transaction
        // is rolled back when printing fails).
        const bool ok = suite->transaction([&](platform::store::UserDefaults::Transaction& t) {
            // Both reads go through `t` and not through `suite`, which keeps them in the same
            // transaction as the removals. Reading outside it could miss an action stored in
            // between and then delete it.
            const auto action = t.object(metronome::StoreKeys::pendingAction);
            const auto subplace = t.object(metronome::StoreKeys::pendingActionSubplace);
            platform::cli::printJson(pendingJson(action, subplace));
            t.remove(metronome::StoreKeys::pendingAction);
            t.remove(metronome::StoreKeys::pendingActionSubplace);
        });
        // The transaction's result is checked as any other write, so the exit code is 0 only if
        // the removal went through.
        requireWritten(ok, *suite);
        return 0;
    }
};

} // namespace

// Lives on the heap behind a pointer, so the addresses CLI11 holds into these commands stay fixed
// even though the header shows nothing of them.
struct StoreCommands::Commands {
    HeartbeatCommand heartbeat;
    OnboardingCommand onboarding;
    SetCommand set;
    KeyCommand remove, get;
    CLI::App* dump = nullptr;
    PendingCommand pending;
};

StoreCommands::StoreCommands() : commands_(std::make_unique<Commands>()) {}
// Defined here, where `Commands` is complete; the `unique_ptr` could not delete it from the
// header, which only declares it.
StoreCommands::~StoreCommands() = default;

// Sets each `cmd` pointer that `run` dereferences without a null check. The order of these calls
// is the order in which the help lists the commands.
void StoreCommands::addTo(CLI::App& app) {
    Commands& c = *commands_;
    c.heartbeat.addTo(app);
    c.onboarding.addTo(app);
    c.set.addTo(app);
    c.remove.addTo(app, "remove", "Remove a key");
    c.get.addTo(app, "get", "Print a key's type and value as JSON");
    c.dump = app.add_subcommand("dump", "Print every key's type and value, sorted, as one JSON array");
    c.pending.addTo(app);
}

std::optional<int> StoreCommands::run(const GlobalOptions& global) const {
    const Commands& c = *commands_;
    if (c.heartbeat.cmd->parsed()) return c.heartbeat.run(global);
    if (c.onboarding.cmd->parsed()) return c.onboarding.run(global);
    if (c.set.cmd->parsed()) return c.set.run(global);
    if (c.pending.cmd->parsed()) return c.pending.run(global);
    if (c.remove.cmd->parsed()) {
        auto suite = openSuite(global);
        requireWritten(suite->remove(c.remove.key), *suite);
        return 0;
    }
    if (c.get.cmd->parsed()) {
        auto suite = openSuite(global);
        requireReadable(*suite);
        const auto value = suite->object(c.get.key);
        requireReadWhole(*suite);
        platform::cli::printJson(storeValueJson(c.get.key, value));
        return 0;
    }
    if (c.dump->parsed()) {
        auto suite = openSuite(global);
        requireReadable(*suite);
        const auto entries = suite->dictionaryRepresentation();
        requireReadWhole(*suite);
        // Starts as an explicit array, so an empty store prints `[]`; a default-made `Json` would
        // print `null`.
        Json all = Json::array();
        for (const auto& [key, value] : entries) all.push_back(storeValueJson(key, value));
        platform::cli::printJson(all);
        return 0;
    }
    // Absent means that none of these commands was given, and `main` goes on to the next group.
    return std::nullopt;
}

} // namespace app
