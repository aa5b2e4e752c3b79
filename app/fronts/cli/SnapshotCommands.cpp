/*
 * Turns the options of `publish` into a set of changes, applies them to the stored snapshot and
 * prints the resulting snapshot as JSON. Options stay as text until `run`, where `changes` parses
 * them and leaves each field that was not given unset. Only then is the store opened and
 * `publishChanges` called, with the outcome deciding between an error and a widget reload.
 */
#include "app/fronts/cli/SnapshotCommands.h"

#include <string>

#include <CLI/CLI.hpp>

#include "app/core/Publish.h"
#include "app/fronts/cli/AppStore.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Trace.h"

namespace app {

using platform::cli::CommandError;
using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;

namespace {

// Reads "TOP/BOTTOM".
std::pair<std::int64_t, std::int64_t> parseTimeSignature(const std::string& text) {
    // Splits at the first slash: `3/4` gives 3 and 4. Both halves are parsed as 64-bit integers,
    // and no range is checked here.
    const auto slash = text.find('/');
    if (slash == std::string::npos) throw UsageError("--time-signature: \"" + text + "\" is not TOP/BOTTOM");
    return {platform::cli::parseInt64(text.substr(0, slash), "--time-signature"),
            platform::cli::parseInt64(text.substr(slash + 1), "--time-signature")};
}

// A JSON array of presets from a file.
std::vector<metronome::PresetItem> readPresetsFile(const std::string& path) {
    const std::string text = platform::cli::readInputFile(path, "--presets");
    try {
        return platform::json::decode<std::vector<metronome::PresetItem>>(text);
    } catch (const platform::json::DecodingError& e) {
        // A file that does not decode is reported as a usage error naming the option and the path,
        // as the other bad arguments are.
        throw UsageError("--presets: " + path + ": " + e.what());
    }
}

// For the text options an empty string means "not given". CLI11 writes into these members by
// reference, so the object must not move once `addTo` has run.
struct PublishCommand {
    CLI::App* cmd = nullptr;
    std::string bpm, timeSignature, presetsFile, totalPresets, activePreset, endsAt, endsIn, updatedAt;
    bool playing = false, stopped = false, samplePresets = false, replace = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("publish", "Publish a snapshot of the metronome's state, as the app does");
        cmd->add_flag("--replace", replace,
                      "Write over a stored snapshot that cannot be read (its fields not given become the sample's)");
        cmd->add_option("--bpm", bpm, "Tempo in beats per minute")->type_name("N");
        auto* playingFlag = cmd->add_flag("--playing", playing, "The metronome plays");
        cmd->add_flag("--stopped", stopped, "The metronome is stopped")->excludes(playingFlag);
        cmd->add_option("--time-signature", timeSignature, "Time signature, e.g. 3/4")->type_name("TOP/BOTTOM");
        auto* sample = cmd->add_flag("--sample-presets", samplePresets, "Use the three sample presets");
        cmd->add_option("--presets", presetsFile, "JSON file holding an array of presets (see below)")
            ->type_name("FILE")
            ->excludes(sample);
        // The footer is a callback, so the schema's path is looked up when the help is printed and
        // not on each start of the program.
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
        cmd->add_option("--ends-in", endsIn, "A timed playback ends this many seconds from now")
            ->type_name("SECONDS")
            ->excludes(at);
        cmd->add_option("--updated-at", updatedAt, "When the snapshot was written (default: now)")->type_name("TIME");
    }

    // Every argument is read before the store is touched.
    SnapshotChanges changes(metronome::Date now) const {
        SnapshotChanges c;
        if (!bpm.empty()) c.bpm = platform::cli::parseInt64(bpm, "--bpm");
        // Two flags give three cases: playing, stopped, or neither, which leaves `isPlaying`
        // unset. They exclude each other, so the order of these two lines does not matter.
        if (playing) c.isPlaying = true;
        if (stopped) c.isPlaying = false;
        if (!timeSignature.empty()) c.timeSignature = parseTimeSignature(timeSignature);
        // The sample is built on a clock fixed at `now`, so that anything in it that depends on
        // time agrees with the rest of this call. Only its presets are taken.
        if (samplePresets)
            c.presets = metronome::MetronomeWidgetSnapshot::sample(platform::foundation::FixedClock(now)).presets;
        if (!presetsFile.empty()) c.presets = readPresetsFile(presetsFile);
        if (!totalPresets.empty()) c.totalPresetCount = platform::cli::parseInt64(totalPresets, "--total-presets");
        if (!activePreset.empty()) {
            if (activePreset == "none") {
                // The field is an optional within an optional: the outer one says that a change
                // was asked for, the inner empty one that there is to be no active preset.
                // Assigning `std::nullopt` here would empty the outer one and turn `none` into
                // "not given".
                c.activePresetID = std::optional<metronome::UUID>();
            } else if (auto id = metronome::UUID::parse(activePreset)) {
                c.activePresetID = id;
            } else {
                throw UsageError("--active-preset: \"" + activePreset + "\" is not a UUID");
            }
        }
        if (!endsAt.empty()) {
            // As with the active preset, `none` stores an empty inner optional, which clears the
            // end time, while leaving out the option leaves the field unset. Both arms of the
            // conditional become an optional date.
            c.playbackEndsAt =
                endsAt == "none" ? std::optional<metronome::Date>() : platform::cli::parseTime(endsAt, "--ends-at");
        }
        // Counted from the same `now` that is handed to `publishChanges`. It cannot overwrite an
        // `--ends-at` value, because the two options exclude each other.
        if (!endsIn.empty()) c.playbackEndsAt = now + platform::cli::parseReal(endsIn, "--ends-in");
        if (!updatedAt.empty()) c.updatedAt = platform::cli::parseTime(updatedAt, "--updated-at");
        return c;
    }

    int run(const GlobalOptions& global) const {
        // The clock is read once, so the relative end time, the sample presets and the publishing
        // share one moment.
        const auto now = global.clock()->now();
        const auto c = changes(now);
        auto suite = openSuite(global);
        const auto published = publishChanges(*suite, c, now, replace);
        // This outcome is told apart from a failed write, since the user can get past it with
        // `--replace`.
        if (published.outcome == Published::Outcome::storedUnreadable) {
            throw CommandError("the stored snapshot cannot be read; nothing was written (--replace writes over it)");
        }
        requireWritten(published.outcome == Published::Outcome::written, *suite);
        platform::foundation::trace("written");
        // The reload comes after the write has been checked, so widgets are not asked to redraw
        // for a snapshot that was not stored.
        reloadWidgets(StoreChange::snapshot);
        platform::cli::printJson(Json(published.snapshot));
        return 0;
    }
};

} // namespace

struct SnapshotCommands::Commands {
    PublishCommand publish;
};

SnapshotCommands::SnapshotCommands() : commands_(std::make_unique<Commands>()) {}
SnapshotCommands::~SnapshotCommands() = default;

void SnapshotCommands::addTo(CLI::App& app) {
    commands_->publish.addTo(app);
}

std::optional<int> SnapshotCommands::run(const GlobalOptions& global) const {
    if (commands_->publish.cmd->parsed()) return commands_->publish.run(global);
    return std::nullopt;
}

} // namespace app
