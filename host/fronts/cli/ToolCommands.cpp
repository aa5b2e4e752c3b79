/*
 * Provides the commands that draw or lay out many variants at once: a contact sheet, reference
 * pictures with their verification, and a layout check against a baseline. Gallery and snapshot
 * share one drawing path, which fixes the clock so that a whole set shows a single moment; verify
 * replays the set and the moment stored in the references' manifest. Results go to standard output
 * and progress or summaries to standard error. The exit code tells scripts the outcome, so failed
 * comparisons and new findings give 1. addTo must run before parsing, and run after it.
 */
#include "host/fronts/cli/ToolCommands.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "host/core/HostEnvironment.h"
#include "host/fronts/FrontEnvironment.h"
#include "host/fronts/cli/DrawingCommands.h"
#include "host/render/Target.h"
#include "host/render/WidgetRendering.h"
#include "host/tools/CheckBaseline.h"
#include "host/tools/Gallery.h"
#include "host/tools/LayoutCheck.h"
#include "host/tools/SampleStore.h"
#include "host/tools/Snapshot.h"
#include "host/tools/Workers.h"
#include "platform/foundation/Json.h"

namespace host {

using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;

namespace {

// Draws a gallery at one moment, from the sample state or the store.
std::size_t drawAt(const GallerySet& set, platform::foundation::Date now, const GlobalOptions& global,
                   const std::filesystem::path& out) {
    // Declared at function scope because its directory serves as the store for the whole drawing;
    // inside the if block it would be gone before the environment opened it.
    std::optional<SampleStore> sampleStore;
    // A copy, so that pointing the store at the sample does not change the caller's options.
    GlobalOptions options = global;
    if (set.sample) {
        sampleStore.emplace(now);
        options.store = sampleStore->directory().string();
    }
    // One moment for every picture: the sheet shows the same state throughout.
    const auto environment = environmentOf(options, std::make_unique<platform::foundation::FixedClock>(now));
    // Concerns only the user's own store; the sample has just been made here.
    if (!set.sample) sayIfUnreadable(*environment);
    // Standard error is tested, not standard output, because that is where the progress goes. The
    // picture count can thus still move in place while the printed path is piped elsewhere.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    return drawGallery(set, environment->services(), out, [terminal](std::size_t done, std::size_t total) {
        // On a terminal the count moves in place; elsewhere a line every tenth and at the end.
        if (terminal) {
            // The carriage return goes back to the start of the line, so each count overwrites the
            // one before; the newline comes only with the last. Without a newline the text needs
            // an explicit flush in order to show.
            std::cerr << "\rdrawing: " << done << " of " << total << " pictures" << (done == total ? "\n" : "")
                      << std::flush;
        } else if (done == total || done % std::max<std::size_t>(total / 10, 1) == 0) {
            // With 95 pictures the step is 95 / 10 = 9, giving lines at 9, 18 and so on to 90,
            // then at 95. Below ten pictures the division gives 0; the max raises it to 1, which
            // avoids a modulo by zero and prints each picture.
            std::cerr << "drawing: " << done << " of " << total << " pictures\n";
        }
    });
}

// A --now fixes the moment, which makes drawings repeatable; without it the clock is read once,
// and the caller passes that single value on.
platform::foundation::Date nowOf(const GlobalOptions& global) {
    return global.now ? platform::cli::parseTime(*global.now, "--now") : platform::foundation::SystemClock().now();
}

// -j: how many processes draw at once; the output is the same whatever the number.
void addJobsOption(CLI::App* cmd, unsigned& workers) {
    // Set before the option is added, because capture_default_str copies the current value into
    // the help. The parser keeps a reference to workers, so the caller's variable has to outlive
    // parsing.
    workers = host::defaultWorkers();
    cmd->add_option("-j,--jobs", workers, "Processes drawing at once; the output is the same whatever the number")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1u, 256u));
}

// Shared by gallery and snapshot record, so whatever a sheet can show can also be recorded as
// references. The set's present values become the defaults shown in the help.
void addGalleryOptions(CLI::App* cmd, GallerySet& set) {
    addJobsOption(cmd, set.workers);
    cmd->add_option("--locale", set.locales, "Locales of the texts")->type_name("L")->capture_default_str();
    cmd->add_option("--dynamic-type", set.dynamicTypes, "Dynamic Type categories of their row")
        ->type_name("C")
        ->capture_default_str();
    cmd->add_option("--mode", set.modes, "Rendering modes")->type_name("M")->capture_default_str();
    cmd->add_option("--scale", set.scale, "Pixels per point")->type_name("S")->capture_default_str();
    cmd->add_flag("--sample", set.sample,
                  "Draw the sample state (playing, with presets and a week of practice) instead of the store's");
}

struct GalleryCommand {
    CLI::App* cmd = nullptr;
    std::string out;
    GallerySet set;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("gallery", "Draw a contact sheet of every widget and the Live Activity into a folder: "
                                            "PNG pictures, manifest.json listing each with its variant, and index.html "
                                            "showing them (families, modes in both appearances, Dynamic Type, locales, "
                                            "each timeline's entries, the changes between entries as animated PNGs "
                                            "with their moment half way, the Live Activity's states)");
        cmd->add_option("--out", out, "The folder (made if missing)")->required()->type_name("DIR");
        addGalleryOptions(cmd, set);
    }

    int run(const GlobalOptions& global) const {
        const std::size_t drawn = drawAt(set, nowOf(global), global, out);
        std::cout << (std::filesystem::path(out) / "index.html").string() << '\n';
        // A run that drew nothing counts as failed, although the index path has been printed by
        // then.
        return drawn > 0 ? 0 : 1;
    }
};

// Record and verify share the directory field, which is harmless since just one of them can be
// parsed. The set belongs to record alone: verify rebuilds its own from the manifest and takes
// only workers, tolerance and the output paths from the command line.
struct SnapshotCommand {
    CLI::App *record = nullptr, *verify = nullptr;
    std::string directory, report, junit;
    GallerySet set;
    unsigned workers = 1;
    int tolerance = defaultSnapshotTolerance;

    void addTo(CLI::App& app) {
        auto* snapshot = app.add_subcommand("snapshot", "Snapshot tests of every widget: record the gallery's pictures "
                                                        "as references, verify them against new drawings");
        // Exactly one of record and verify must follow, so snapshot alone is a usage error and run
        // can treat "not record" as verify.
        snapshot->require_subcommand(1);
        record = snapshot->add_subcommand("record", "Draw the gallery into DIR as the references");
        record->add_option("DIR", directory, "The references' folder")->required();
        addGalleryOptions(record, set);
        verify = snapshot->add_subcommand("verify", "Draw the references' variants again, as they were recorded (the "
                                                    "same moment, state and options), and compare each picture: exit "
                                                    "1 when any differs, with a diff and a side-by-side for each");
        verify->add_option("DIR", directory, "The references' folder")->required();
        verify->add_option("--tolerance", tolerance, "A pixel differs when a channel differs by more than this (0-255)")
            ->capture_default_str()
            ->check(CLI::Range(0, 255));
        verify->add_option("--report", report, "Where the report, diffs and side-by-sides go (default: DIR-report)")
            ->type_name("DIR");
        verify->add_option("--junit", junit, "Also write the result as JUnit XML")->type_name("FILE");
        addJobsOption(verify, workers);
    }

    // There are two subcommands here instead of one cmd pointer, so the dispatcher asks this.
    bool parsed() const { return record->parsed() || verify->parsed(); }

    int run(const GlobalOptions& global) const {
        if (record->parsed()) {
            drawAt(set, nowOf(global), global, directory);
            std::cout << (std::filesystem::path(directory) / "manifest.json").string() << '\n';
            return 0;
        }
        const std::filesystem::path references = std::filesystem::path(directory).lexically_normal();
        std::ifstream in(references / "manifest.json", std::ios::binary);
        if (!in) throw UsageError(directory + " holds no manifest.json (record it with `snapshot record`)");
        // Reads the whole file at once, byte for byte thanks to the binary mode, since the parser
        // takes a complete text.
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Json manifest;
        try {
            manifest = platform::json::parse(text);
        } catch (const platform::json::DecodingError& e) {
            throw platform::cli::CommandError("the manifest does not read: " + std::string(e.what()));
        }
        // Comes back empty when the manifest does not describe a gallery set; that is reported
        // below together with a bad moment.
        auto recorded = gallerySetOf(manifest);
        // The number of processes does not affect the pictures, so it comes from this run's --jobs
        // and not from the recording.
        if (recorded) recorded->workers = workers;
        // Presence and type are tested before the value is read, so a missing drawnAt, or one that
        // is no string, ends as absent and gets the same message as a text that is not a date.
        const auto drawnAt = manifest.contains("drawnAt") && manifest["drawnAt"].is_string()
                                 ? platform::foundation::Date::parse(manifest["drawnAt"].get<std::string>())
                                 : std::nullopt;
        if (!recorded || !drawnAt)
            throw platform::cli::CommandError("the manifest was not written by `snapshot record`");

        std::string pattern = (std::filesystem::temp_directory_path() / "metronome-verify-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer it is given, so pattern has to
        // be a writable string and holds the real folder name only after this call.
        if (mkdtemp(pattern.data()) == nullptr) throw platform::cli::CommandError("cannot make a working folder");
        const std::filesystem::path drawn = pattern;
        std::filesystem::path reportDirectory = report;
        if (reportDirectory.empty()) {
            reportDirectory =
                references.parent_path() /
                ((references.filename().empty() ? references.parent_path().filename() : references.filename())
                     .string() +
                 "-report");
        }
        // Declared outside the try block because the report is written after the working folder
        // has been removed.
        SnapshotResult result;
        try {
            // Drawn at the recorded moment, so --now has no effect on verify. The other global
            // options still apply, including the store when the references were not drawn from the
            // sample.
            drawAt(*recorded, *drawnAt, global, drawn);
            const DrawingResources resources;
            result = compareSnapshots(references, drawn, tolerance, reportDirectory, resources.backend());
        } catch (...) {
            // The error_code form of remove_all does not throw, so a failed clean-up cannot take
            // the place of the exception being passed on. The catch is there only to remove the
            // working folder; it handles nothing.
            std::error_code ignored;
            std::filesystem::remove_all(drawn, ignored);
            throw;
        }
        // The same clean-up on the successful path. A folder that cannot be removed does not
        // change the result of the comparison.
        std::error_code ignored;
        std::filesystem::remove_all(drawn, ignored);
        const auto write = [](const std::filesystem::path& file, const std::string& content) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << content;
            // One test covers both opening and writing: a stream that failed to open stays failed,
            // and the flush pushes out buffered bytes, so a full disk shows here and not unnoticed
            // in the destructor.
            if (!out.flush()) throw platform::cli::CommandError("cannot write " + file.string());
        };
        write(reportDirectory / "report.json", platform::json::serialize(result.report) + "\n");
        if (!junit.empty()) write(junit, junitXml(result.report));
        platform::cli::printJson(Json::object({{"compared", result.compared},
                                               {"failed", result.failed},
                                               {"report", (reportDirectory / "report.json").string()}}));
        // Any differing picture gives 1, but only after the report and the summary have been
        // written, so a failing run can still be looked into.
        return result.failed == 0 ? 0 : 1;
    }
};

struct CheckCommand {
    CLI::App* cmd = nullptr;
    host::CheckSet set;
    // Kept apart from set.dynamicTypes because the words may be ranges such as xSmall..xxxLarge;
    // run expands them into the set.
    std::vector<std::string> dynamicTypes{"xSmall..xxxLarge"};
    std::string json, file, baselineFile;
    bool noBaseline = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand(
            "check", "Lay out every widget and Live Activity variant on every device and report, one JSON object a "
                     "line, what a reviewer would reject: overlapping texts, texts cut or shrunk where nothing allows "
                     "it, texts cut to one character, numbers that lost a digit, texts of one row that read the "
                     "same once cut, words broken, texts over a plate, outline or symbol, missing-glyph boxes, "
                     "lines drawn otherwise than laid out, content outside the widget, controls under 24x24 points "
                     "or without a spoken label. Findings the project's baseline holds are left out. Exit 1 when "
                     "anything is found that the baseline does not hold");
        // The delimiter lets one argument carry several values, so a,b gives two kinds. The other
        // list options of this command do the same.
        cmd->add_option("--kind", set.kinds, "Widget kinds, or " + host::liveActivityKind() + " (default: all)")
            ->delimiter(',')
            ->type_name("K,...");
        cmd->add_option("--family", set.families, "Families (default: each kind's)")
            ->delimiter(',')
            ->type_name("F,...");
        cmd->add_option("--presentation", set.presentations,
                        "Live Activity presentations: lockScreen, expanded, compact, minimal (default: all)")
            ->delimiter(',')
            ->type_name("P,...");
        cmd->add_option("--mode", set.modes, "Rendering modes")
            ->delimiter(',')
            ->type_name("M,...")
            ->capture_default_str();
        cmd->add_option("--appearance", set.appearances, "light, dark")
            ->delimiter(',')
            ->type_name("A,...")
            ->capture_default_str();
        cmd->add_option("--dynamic-type", dynamicTypes,
                        "Dynamic Type categories and ranges, e.g. large or accessibility1..accessibility5")
            ->delimiter(',')
            ->type_name("C,...")
            ->capture_default_str();
        cmd->add_option("--device", set.devices, "Device ids, as the page lists them (default: every device)")
            ->delimiter(',')
            ->type_name("D,...");
        cmd->add_option("--locales", set.locales, "Locales of the texts")
            ->delimiter(',')
            ->type_name("L,...")
            ->capture_default_str();
        cmd->add_option("--request", set.request, "Which entry: of the timeline, snapshot or placeholder request")
            ->type_name("R")
            ->capture_default_str();
        auto* text = cmd->add_option("--json", json,
                                     "The Live Activity's content state (default: one playing and one "
                                     "paused at 12:34, and a tempo of 1200 playing and paused at 102:05)")
                         ->type_name("TEXT");
        cmd->add_option("--file", file, "A file holding the content state")->type_name("F")->excludes(text);
        // The function itself is passed, not its result, so the text is built only when help is
        // printed.
        cmd->footer(contentStateFooter);
        addJobsOption(cmd, set.workers);
        auto* baselineOption =
            cmd->add_option("--baseline", baselineFile,
                            "Report only findings this file does not hold: a JSON array of entries naming findings "
                            "by variant, element and kind, each with its reason (\"why\") (default: the project's, "
                            "check/baseline.json among its resources)")
                ->type_name("FILE");
        cmd->add_flag("--no-baseline", noBaseline, "Report every finding, also those the baseline holds")
            ->excludes(baselineOption);
    }

    // Not const, unlike the run of the other commands, because it completes the set with the
    // expanded type sizes and any state given on the command line.
    int run(const GlobalOptions& global) {
        set.dynamicTypes = host::parseDynamicTypes(dynamicTypes);
        std::optional<host::CheckBaseline> baseline;
        // With --no-baseline the optional stays empty, and both the filter and the summary below
        // take that to mean that every finding is new.
        if (!noBaseline) {
            baseline =
                host::CheckBaseline::read(baselineFile.empty() ? host::resourcesDirectory() / "check" / "baseline.json"
                                                               : std::filesystem::path(baselineFile));
        }
        std::size_t known = 0;
        // readContentState wants exactly one source, so it is called only when one was given; the
        // parser has already refused both together. The state read replaces the whole default
        // list, so just that one is checked.
        if (!json.empty() || !file.empty()) set.states = {readContentState(json, file)};
        const auto environment = host::widgetsEnvironmentOf(global);
        std::size_t findings = 0;
        // The callback gets one finding at a time and prints it at once. Held findings are counted
        // but not printed: of 10 findings with 7 in the baseline, 3 lines appear, known is 7 and
        // the exit code is 1.
        const std::size_t variants = host::runLayoutCheck(set, *environment, [&](const Json& line) {
            if (baseline && baseline->holds(line)) {
                ++known;
                return;
            }
            platform::cli::printJson(line);
            ++findings;
        });
        // Goes to standard error so that standard output holds nothing but one JSON object a line.
        std::cerr << "check: " << variants << " variants laid out, " << findings
                  << (findings == 1 ? " finding" : " findings");
        if (baseline) std::cerr << " not in the baseline (" << known << " in it)";
        std::cerr << '\n';
        return findings == 0 ? 0 : 1;
    }
};

} // namespace

// On the heap for the same reason as in the other command groups: the parser holds references to
// fields inside it until parsing ends.
struct ToolCommands::Commands {
    CheckCommand check;
    GalleryCommand gallery;
    SnapshotCommand snapshot;
};

ToolCommands::ToolCommands() : commands_(std::make_unique<Commands>()) {}
// Needs the complete Commands type in order to delete it, so it cannot be defaulted in the header.
ToolCommands::~ToolCommands() = default;

void ToolCommands::addTo(CLI::App& app) {
    commands_->check.addTo(app);
    commands_->gallery.addTo(app);
    commands_->snapshot.addTo(app);
}

std::optional<int> ToolCommands::run(const GlobalOptions& global) const {
    // This compiles in a const method because the constness of a unique_ptr does not extend to
    // what it points at; the check command does change its own set here.
    if (commands_->check.cmd->parsed()) return commands_->check.run(global);
    if (commands_->gallery.cmd->parsed()) return commands_->gallery.run(global);
    if (commands_->snapshot.parsed()) return commands_->snapshot.run(global);
    // None of these commands was given, which leaves the caller free to ask another group.
    return std::nullopt;
}

} // namespace host
