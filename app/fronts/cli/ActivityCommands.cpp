/*
 * Implements the activity subcommands on top of the activity store. addTo binds the options to one
 * shared set of strings, and run, called after parsing, acts on whichever subcommand was given. A
 * change goes through fixed steps: check the id, decode the texts, change the store, then announce
 * the id on the session bus. Failures along the way are thrown as usage or command errors, so the
 * announcement is reached only after the store took the change.
 */
#include "app/fronts/cli/ActivityCommands.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/Json.h"
#include "platform/notify/SessionBus.h"

namespace app {

using platform::activitykit::ActivityStore;
using platform::cli::CommandError;
using platform::cli::UsageError;
using platform::foundation::Date;
using platform::json::Json;

namespace {

// A content state file larger than this is not one.
constexpr std::streamsize maximumStateFileSize = 1 << 20;

// The state as the content state's own decoding reads it, written back in its own JSON form;
// absent when none was given.
std::optional<Json> contentState(const std::string& state, const std::string& stateFile) {
    // An empty string stands for an option not given, so --state "" counts as no state at all.
    if (state.empty() && stateFile.empty()) return std::nullopt;
    std::string text = state;
    if (!stateFile.empty()) {
        std::ifstream in(stateFile, std::ios::binary);
        if (!in) throw UsageError("--state-file: cannot read " + stateFile);
        // One byte more than the limit is asked for, so that a file that just fits can be told
        // from a larger one: 1048576 bytes pass, 1048577 are refused. However large the file is,
        // no more than that is read into memory.
        std::string content(static_cast<std::size_t>(maximumStateFileSize) + 1, '\0');
        in.read(content.data(), maximumStateFileSize + 1);
        if (in.gcount() > maximumStateFileSize) throw UsageError("--state-file: larger than 1 MiB");
        content.resize(static_cast<std::size_t>(in.gcount()));
        text = std::move(content);
    }
    // Going through the typed ContentState makes a malformed state fail here as a usage error,
    // before the store is asked to change anything.
    try {
        return Json(platform::json::decode<metronome::ContentState>(text));
    } catch (const platform::json::DecodingError& e) {
        throw UsageError(std::string("the content state does not decode: ") + e.what());
    }
}

std::optional<Date> staleDateOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return platform::cli::parseTime(text, "--stale-date");
}

// When an ended activity leaves the lock screen: "default" (4 hours), "immediate", "after:TIME".
Date dismissAt(const std::string& text, Date now) {
    if (text == "default") return now + ActivityStore::defaultDismissal;
    if (text == "immediate") return now;
    // The prefix is six characters long, so substr(6) is the time alone. A time already past is
    // raised to now, which makes it act like immediate.
    if (text.rfind("after:", 0) == 0) return std::max(platform::cli::parseTime(text.substr(6), "--dismissal"), now);
    throw UsageError("--dismissal: \"" + text + "\" is not default, immediate or after:TIME");
}

// Tells a running host that the activities changed; without a bus no host can hear it anyway.
void announce(const std::string& id) {
    if (const auto bus = platform::notify::SessionBus::connect()) {
        (void)bus->emit(metronome::activitiesChangedSignal(), id); // refused: as without a bus
    }
}

// Turns a store outcome into the command's own result: done returns and the other outcomes throw,
// so code after a call to this runs only on success.
void requireChanged(ActivityStore::Outcome outcome, const std::string& id) {
    switch (outcome) {
    case ActivityStore::Outcome::done: return;
    case ActivityStore::Outcome::unknown:
        throw CommandError("no activity " + id + " is kept (see `metronome-app activity list`)");
    case ActivityStore::Outcome::ended: throw CommandError("the activity " + id + " has ended");
    case ActivityStore::Outcome::failed:
        throw CommandError("cannot write the activities " + metronome::activityStoreFile().string());
    }
}

} // namespace

// What parsing fills in. CLI11 keeps references to these strings, so they must stay at one address
// from addTo until parsing is over; holding the struct on the heap behind commands_ ensures that.
struct ActivityCommands::Commands {
    CLI::App* cmd = nullptr;
    CLI::App *start = nullptr, *update = nullptr, *end = nullptr, *list = nullptr;
    // Shared by the subcommands, which works because one run takes exactly one of them. Only
    // dismissal starts with a value; in the others, empty means not given.
    std::string session, state, stateFile, staleDate, id, dismissal = "default";
};

ActivityCommands::ActivityCommands() : commands_(std::make_unique<Commands>()) {}
// Defined here because destroying the unique_ptr needs Commands to be a complete type, which it is
// not in the header.
ActivityCommands::~ActivityCommands() = default;

void ActivityCommands::addTo(CLI::App& app) {
    Commands& c = *commands_;
    c.cmd = app.add_subcommand("activity", "The app's Live Activity: start, update, end or list it, as the system "
                                           "keeps it ($METRONOME_STATE_DIR, else $XDG_STATE_HOME/metronome-widgets)");
    c.cmd->require_subcommand(1);
    c.start = c.cmd->add_subcommand("start", "Start a Live Activity and print its id (several may be live at once)");
    c.start->add_option("--session", c.session, "The activity's session id")->required()->type_name("ID");
    // The option is kept in a variable so that --state-file can exclude it: the parser refuses the
    // two together, and contentState never has to choose between them.
    auto* text = c.start->add_option("--state", c.state, "The content state as JSON")->type_name("JSON");
    c.start->add_option("--state-file", c.stateFile, "A file holding the content state")
        ->type_name("F")
        ->excludes(text);
    c.start->add_option("--stale-date", c.staleDate, "When the system shows it as out of date")->type_name("TIME");

    c.update = c.cmd->add_subcommand("update", "Give the Live Activity new content: a state (default: the one it "
                                               "has) and a stale date");
    c.update->add_option("ID", c.id, "The activity's id")->required();
    text = c.update->add_option("--state", c.state, "The content state as JSON")->type_name("JSON");
    c.update->add_option("--state-file", c.stateFile, "A file holding the content state")
        ->type_name("F")
        ->excludes(text);
    c.update->add_option("--stale-date", c.staleDate, "When the system shows it as out of date (default: never)")
        ->type_name("TIME");

    c.end = c.cmd->add_subcommand("end", "End the Live Activity, with a last content state if given");
    c.end->add_option("ID", c.id, "The activity's id")->required();
    text = c.end->add_option("--state", c.state, "The last content state as JSON")->type_name("JSON");
    c.end->add_option("--state-file", c.stateFile, "A file holding the last content state")
        ->type_name("F")
        ->excludes(text);
    for (CLI::App* taking : {c.start, c.update, c.end}) {
        // The footer is a callback, so its text and the schema's path are put together when help
        // is shown, not on each start of the program.
        taking->footer([] {
            return std::string(metronome::contentStateHelp) +
                   "\nIts JSON Schema: " + platform::cli::schemaFile("content-state.schema.json");
        });
    }
    c.end
        ->add_option("--dismissal", c.dismissal,
                     "When it leaves the lock screen: default (after 4 hours), immediate, or after:TIME")
        ->type_name("D")
        ->capture_default_str();

    c.list = c.cmd->add_subcommand("list", "Print the activities the system keeps as JSON, oldest first");
}

std::optional<int> ActivityCommands::run(const platform::cli::GlobalOptions& global) const {
    const Commands& c = *commands_;
    // Absent tells the caller that the command line was for another group of commands.
    if (!c.cmd->parsed()) return std::nullopt;
    // The clock is read once, so the lookup, the dismissal time and the change itself all use the
    // same moment.
    const Date now = global.clock()->now();
    ActivityStore store(metronome::activityStoreFile(), true);
    if (c.list->parsed()) {
        // Checked before listing, so that a file that cannot be read is an error and is not
        // printed as an empty array.
        platform::cli::requireReadable(store.readProblem(), "the activities", store.file());
        Json all = Json::array();
        for (const auto& record : store.activities(now)) all.push_back(platform::activitykit::recordJson(record, now));
        platform::cli::printJson(all);
        return 0;
    }
    // An id that names nothing is said before anything about the rest.
    if ((c.update->parsed() || c.end->parsed()) && !store.find(c.id, now)) {
        // This outcome throws, so with a wrong id the state and the dates are not even parsed.
        requireChanged(ActivityStore::Outcome::unknown, c.id);
    }
    const auto newState = contentState(c.state, c.stateFile);
    const auto stale = staleDateOf(c.staleDate);
    if (c.start->parsed()) {
        // Only start insists on a state. Update and end pass an absent one on to the store.
        if (!newState) throw UsageError("give the content state with --state or --state-file");
        const auto record = store.start(Json(metronome::MetronomeActivityAttributes{c.session}), *newState, stale, now);
        if (!record) throw CommandError("cannot write the activities " + metronome::activityStoreFile().string());
        announce(record->id);
        std::cout << record->id << '\n';
        return 0;
    }
    if (c.update->parsed()) {
        // Finding the id above does not settle the matter: the store can still answer that the
        // activity has ended or that the file could not be written.
        requireChanged(store.update(c.id, newState, stale, now), c.id);
    } else {
        requireChanged(store.end(c.id, newState, dismissAt(c.dismissal, now), now), c.id);
    }
    announce(c.id);
    return 0;
}

} // namespace app
