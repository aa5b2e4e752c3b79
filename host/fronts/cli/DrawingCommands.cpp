// Drawing: a widget's entry or a Live Activity state rendered, tapped or read out, and the
// activity's state as it is displayed.

#include "host/fronts/cli/DrawingCommands.h"

#include <cmath>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"
#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "host/core/HostEnvironment.h"
#include "host/core/TapHandling.h"
#include "host/core/WidgetHost.h"
#include "host/fronts/AppHandOver.h"
#include "host/fronts/FrontEnvironment.h"
#include "host/render/DrawRequest.h"
#include "host/render/FrameTreeJson.h"
#include "host/render/WidgetRendering.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/notify/SessionBus.h"

namespace host {

using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;

// Takes the state from exactly one of two places, the text itself or a file. A wrong choice of
// options is a UsageError, while text that does not decode is a CommandError.
// `RenderCommand::earlier` catches the second kind to put its own option's name in front, so keep
// the two apart.
metronome::ContentState readContentState(const std::string& json, const std::string& file) {
    // One comparison catches both mistakes: with neither given it reads true == true, with both
    // given false == false. An option given as an empty string counts as not given.
    if (json.empty() == file.empty()) throw UsageError("give the content state with --json or --file");
    std::string text = json;
    if (!file.empty()) {
        text = platform::cli::readInputFile(file, "--file");
    }
    // Only a decoding failure is reworded here; any other exception passes through as it is.
    try {
        return platform::json::decode<metronome::ContentState>(text);
    } catch (const platform::json::DecodingError& e) {
        throw platform::cli::CommandError(std::string("the content state does not decode: ") + e.what());
    }
}

// Joins the help text for the content state with the place of its schema file, for the commands
// that accept such a state.
std::string contentStateFooter() {
    return std::string(metronome::contentStateHelp) +
           "\nIts JSON Schema: " + platform::cli::schemaFile("content-state.schema.json");
}

namespace {

// CLI11 keeps references to the four variables and fills them when the command line is parsed, so
// they must outlive the parse and must not move after this call. The commands meet this by living
// in the heap-allocated `Commands` object.
void addContentStateOptions(CLI::App* cmd, std::string& json, std::string& file, std::string& id, bool& stale) {
    auto* text = cmd->add_option("--json", json,
                                 "The content state as JSON text (default: an activity the system keeps, see "
                                 "--activity)")
                     ->type_name("TEXT");
    // The exclusions make the three sources of a state alternatives: CLI11 refuses --json with
    // --file, and --activity with either of them. Later code can therefore take a non-empty text
    // or file to mean that no kept activity was asked for.
    auto* fileOption =
        cmd->add_option("--file", file, "A file holding the content state")->type_name("F")->excludes(text);
    cmd->add_option("--activity", id,
                    "Which activity the system keeps (default: the newest the presentation shows: the lock screen "
                    "shows every one, the Dynamic Island only those not ended)")
        ->type_name("ID")
        ->excludes(text)
        ->excludes(fileOption);
    // Excluded by nothing, since it applies to a given state as well as to a kept one. It can only
    // add staleness: leaving it out does not make a kept activity fresh once its stale date has
    // passed.
    cmd->add_flag("--stale", stale,
                  "The system reports the activity as stale (a kept one is when its stale date has "
                  "passed)");
    // The function itself is passed, not its result, so CLI11 calls it when it needs the help text
    // and an ordinary run does not build the footer.
    cmd->footer(contentStateFooter);
}

// The kept activity a presentation shows: the one `id` names, else the newest shown there.
platform::activitykit::ActivityRecord keptActivity(const std::string& id, host::ActivityPresentationKind presentation,
                                                   platform::foundation::Date now) {
    platform::activitykit::ActivityStore store(metronome::activityStoreFile(), false);
    // Expanded, compact and minimal all count as the Dynamic Island; the lock screen is the one
    // presentation that does not. The flag decides whether an ended activity may be chosen, and
    // later which message is given.
    const bool island = presentation != host::ActivityPresentationKind::lockScreen;
    // An empty id becomes nullopt, which asks for the newest activity instead of one whose id is
    // the empty string.
    auto shown = platform::activitykit::shownActivity(store.activities(now), island,
                                                      id.empty() ? std::nullopt : std::optional(id), now);
    using Outcome = platform::activitykit::ShownActivity::Outcome;
    // `record` is read only for `shown`. `ended` and `unknown` quote the id the user named, while
    // `none` leaves the switch for the longer message below, which also says how to get an
    // activity to draw.
    switch (shown.outcome) {
    case Outcome::shown: return std::move(*shown.record);
    case Outcome::ended:
        throw platform::cli::CommandError("the Live Activity " + id + " has ended: it shows only on the lock screen");
    case Outcome::unknown:
        throw platform::cli::CommandError("no Live Activity " + id + " is kept (see `metronome-app activity list`)");
    case Outcome::none: break;
    }
    // Reached only for `none`. The wording follows the presentation, because an activity that has
    // ended may still be kept for the lock screen while the Dynamic Island has nothing to show.
    throw platform::cli::CommandError(
        std::string(island ? "no Live Activity is live, so the Dynamic Island shows none"
                           : "no Live Activity is kept") +
        ": start one with `metronome-app activity start`, or give the state with --json or --file");
}

// The state drawn: the one given, or an activity as the system keeps it, stale once its stale
// date has passed.
std::pair<metronome::ContentState, bool> activityState(const std::string& json, const std::string& file,
                                                       const std::string& id, bool stale,
                                                       host::ActivityPresentationKind presentation,
                                                       const GlobalOptions& global) {
    // A given state returns before the clock or the activity store is touched, so drawing one
    // needs no kept activity. It has no stale date here, so --stale alone decides the second
    // value.
    if (!json.empty() || !file.empty()) return {readContentState(json, file), stale};
    // The time is read once and used both to choose the activity and to judge its phase. Two
    // readings could straddle the stale date and disagree.
    const auto now = global.clock()->now();
    const auto current = std::optional(keptActivity(id, presentation, now));
    try {
        const auto state = platform::json::decode<metronome::ContentState>(current->contentState);
        return {state,
                stale || platform::activitykit::phase(*current, now) == platform::activitykit::ActivityPhase::stale};
    } catch (const platform::json::DecodingError& e) {
        // The text came from the store and not from the command line, so the message names the
        // kept activity, to tell it apart from a faulty --json or --file.
        throw platform::cli::CommandError(std::string("the kept activity's state does not decode: ") + e.what());
    }
}

// Owns the `activity` subcommand as well as its `state` command. The drawing commands for the Live
// Activity hang below the same `activity` pointer, which is null until `addTo` has run.
struct ActivityStateCommand {
    CLI::App* activity = nullptr;
    CLI::App* cmd = nullptr;
    std::string json;
    std::string file;
    std::string id;
    bool stale = false;

    void addTo(CLI::App& app) {
        activity = app.add_subcommand("activity", "The Live Activity: its state, and its presentations drawn");
        // CLI11 then demands exactly one subcommand, so `activity` alone is a parse error and
        // `run` needs no case for it.
        activity->require_subcommand(1);
        cmd = activity->add_subcommand("state", "Decode a content state and show how it is displayed");
        addContentStateOptions(cmd, json, file, id, stale);
    }

    int run(const GlobalOptions& global) const {
        // Judged as on the lock screen, so without --activity the newest kept activity is taken
        // even if it has ended.
        const auto [state, isStale] =
            activityState(json, file, id, stale, host::ActivityPresentationKind::lockScreen, global);
        // Staleness changes what is displayed, not the state itself. The output carries both, so
        // the two can be compared; they are equal when the state is not stale.
        const auto displayed = isStale ? state.staleAdjusted() : state;
        const auto timer = metronome::dailyTotalTimer(displayed);
        // Taken from the unadjusted state, as `frozenText` is, whereas the timer above follows the
        // adjusted one. Swapping the argument would change the output for stale states only.
        const auto spoken = metronome::dailyTotalSpokenValue(state);
        Json out = Json::object();
        out["state"] = state;
        out["displayed"] = displayed;
        out["frozenText"] =
            metronome::DailyTotalDurationFormat().format(metronome::Duration::ofSeconds(state.dailyTotalFrozenSeconds));
        // A state with nothing to speak gives null, so the key is present in either case and a
        // reader of the JSON need not test for it.
        out["spokenText"] = spoken ? Json(*spoken) : Json(nullptr);
        out["timer"] = host::timerJson(timer.start, timer.end, timer.pauseTime);
        platform::cli::printJson(out);
        return 0;
    }
};

// Returns the error without throwing it, so that callers write `throw` themselves and the compiler
// sees that the path ends there.
UsageError unknownWidgetKind(const std::string& kind) {
    return UsageError("unknown widget kind \"" + kind + "\" (known: " + host::widgetKindList() + ")");
}

// What the drawing commands draw: an entry of a widget's timeline, or (under `activity`) the
// Live Activity's state in one of its presentations; and how.
struct DrawTarget {
    // Has to be set before `addTo`, which registers a different set of options for each value;
    // `decoded` reads it again to tell the two kinds of target apart.
    bool activity = false;
    std::string kind, family, request = "timeline";
    // Kept as text so that empty can mean "not given". It is parsed in `resolved`, where an error
    // can name --entry.
    std::string entry;
    bool preview = false, pending = false;
    host::DrawingOptionTexts options;
    std::string presentation = "lockScreen";
    std::string json, file, id;
    bool stale = false;

    void addTo(CLI::App* cmd) {
        auto& o = options;
        // The branches register separate options, so the fields of the other branch keep their
        // defaults. The drawing options after them are common to both.
        if (activity) {
            cmd->add_option("--presentation", presentation, "lockScreen, expanded, compact or minimal")
                ->type_name("P")
                ->capture_default_str();
            addContentStateOptions(cmd, json, file, id, stale);
        } else {
            cmd->add_option("KIND", kind, "Widget kind")->required();
            cmd->add_option("--family", family, "Widget family (default: the kind's first)")->type_name("F");
            cmd->add_option("--entry", entry, "Which entry of the timeline (default 0)")->type_name("N");
            cmd->add_option("--request", request, "timeline, snapshot or placeholder")
                ->type_name("R")
                ->capture_default_str();
            cmd->add_flag("--preview", preview, "Ask as the widget gallery does");
        }
        cmd->add_option("--mode", o.mode, "fullColor, accented or vibrant")->type_name("MODE")->capture_default_str();
        cmd->add_option("--appearance", o.appearance, "light or dark")->type_name("A")->capture_default_str();
        cmd->add_option("--dynamic-type", o.dynamicType, "Dynamic Type category, e.g. large, xxLarge, accessibility2")
            ->type_name("C")
            ->capture_default_str();
        cmd->add_option("--size", o.size,
                        "Size in points (default: the family's or presentation's on an iPhone 15 Pro)")
            ->type_name("WxH");
        cmd->add_option("--scale", o.scale, "Pixels per point")->type_name("S")->capture_default_str();
        cmd->add_option("--tint", o.tint, "Accented mode: the accent group's colour (default white)")
            ->type_name("#RRGGBB");
        cmd->add_flag("--redacted", o.redacted, "Hide privacy-sensitive content, as a locked device does");
        cmd->add_flag("--pending", pending,
                      "Show invalidatable content as out of date, as while an intent's timeline is pending");
    }

    // The request the options make, decoded as every front's is: for a widget, the family given or
    // the first the kind offers (as `timeline` takes it); for the Live Activity, the presentation
    // and the kept activity named.
    host::DrawRequest decoded(std::optional<platform::ui::Point> point = std::nullopt) const {
        // The rules carry what differs for this front: whether a tap point is expected, and how a
        // family is settled for a kind. The callback looks the kind up first, so a misspelt kind
        // is reported even when the family is wrong too. Without a family it takes the front of
        // the kind's list, which must therefore not be empty.
        host::RequestRules rules;
        rules.tap = point.has_value();
        rules.family = [](const std::string& widgetKind, const std::optional<std::string>& given) {
            const auto* widget = host::findWidget(widgetKind);
            if (widget == nullptr) throw unknownWidgetKind(widgetKind);
            return given ? host::readFamily(*given) : widget->configuration.supportedFamilies.front();
        };
        // `OptionFields` is a temporary that refers to this object. It lasts until the end of this
        // statement, so it may be used during the decoding but not kept beyond it.
        auto asked = host::decodeRequest(OptionFields(*this, point), rules);
        // The Live Activity's own commands are under `activity`; here its name is no widget kind.
        if (!activity && std::holds_alternative<host::ActivityTarget>(asked.target)) throw unknownWidgetKind(kind);
        return asked;
    }

    // What is drawn: the request's options, in the global locale, with what only the command line
    // says (the entry and request of a widget, the content state of the Live Activity).
    host::RenderOptions resolved(const host::DrawRequest& asked, const GlobalOptions& global) const {
        // Starts from a copy of the decoded drawing options and overwrites only what the command
        // line adds. The locale changes only if the global option was given; `pending` is set
        // before the branch, so it applies to widgets and the Live Activity alike.
        host::RenderOptions out = asked.drawing;
        if (global.locale) out.locale = *global.locale;
        out.pending = pending;
        if (const auto* widget = std::get_if<host::WidgetTarget>(&asked.target)) {
            out.kind = widget->kind;
            out.family = widget->family;
            out.request = host::readRequest(request);
            if (!entry.empty()) {
                // The sign is checked before the cast, because -1 converted to std::size_t would
                // become the largest index there is. With --entry left out, the default in
                // `RenderOptions` stays.
                const std::int64_t index = platform::cli::parseInt64(entry, "--entry");
                if (index < 0) throw UsageError("--entry: must be 0 or more");
                out.entry = static_cast<std::size_t>(index);
            }
            out.preview = preview;
            return out;
        }
        // Anything that is not a widget target is taken to be an activity target; std::get throws
        // otherwise. The presentation is needed before the state, since it limits which kept
        // activity may be chosen.
        const auto place = std::get<host::ActivityTarget>(asked.target).presentation;
        const auto [state, isStale] = activityState(json, file, id, stale, place, global);
        out.kind = host::liveActivityKind();
        // The staleness settled above travels with the state, so the drawing code gets a finished
        // answer and need not consult the activity store.
        out.activity = host::ActivityOptions{state, isStale, place};
        return out;
    }

    // For commands without a tap point. `TapCommand` makes the two steps itself, because it also
    // needs the decoded request for its point.
    host::RenderOptions resolved(const GlobalOptions& global) const { return resolved(decoded(), global); }

private:
    // The options as a request's fields, by the names every front gives them.
    class OptionFields final : public host::RequestFields {
    public:
        OptionFields(const DrawTarget& target, std::optional<platform::ui::Point> point)
            : target_(target), point_(point) {}

        // nullopt means that the command line has no text option of that name. A known option left
        // out returns what its field holds, such as an empty string for --family. A new text
        // option must be added here as well as in `addTo`, or decoding will not see it.
        std::optional<std::string> text(const char* name) const override {
            const std::string_view field(name);
            const auto& o = target_.options;
            // The activity commands have no KIND argument, so the Live Activity's own kind is
            // supplied here. That lets one decoder serve both sets of commands.
            if (field == "kind") return target_.activity ? host::liveActivityKind() : target_.kind;
            if (field == "family") return target_.family;
            if (field == "presentation") return target_.presentation;
            if (field == "activity") return target_.id;
            if (field == "mode") return o.mode;
            if (field == "appearance") return o.appearance;
            if (field == "dynamicType") return o.dynamicType;
            if (field == "size") return o.size;
            if (field == "tint") return o.tint;
            return std::nullopt;
        }
        std::optional<double> number(const char* name) const override {
            return std::string_view(name) == "scale" ? std::optional(target_.options.scale) : std::nullopt;
        }
        // Answers for `redacted` alone, with false when the flag is absent. The other flags,
        // --preview, --pending and --stale, do not pass through the decoder; `resolved` applies
        // them afterwards.
        std::optional<bool> flag(const char* name) const override {
            return std::string_view(name) == "redacted" ? std::optional(target_.options.redacted) : std::nullopt;
        }
        // There is at most one point, so the name is not looked at.
        std::optional<platform::ui::Point> point(const char*) const override { return point_; }

    private:
        const DrawTarget& target_;
        std::optional<platform::ui::Point> point_;
    };
};

// Draws one picture, one moment of a change, or a series of frames. `run` first settles which of
// these was asked for, then builds the target picture, and calls `earlier` only when there is a
// change to draw.
struct RenderCommand {
    CLI::App* cmd = nullptr;
    DrawTarget target;
    std::string out;
    bool tree = false;
    // The change to the entry (or state) from another one: one moment of it, or several frames.
    std::string fromEntry, fromStore, fromJson, atProgress, frames;
    bool reduceMotion = false;

    void addTo(CLI::App& app, bool activity) {
        target.activity = activity;
        cmd = app.add_subcommand("render", activity ? "Draw a Live Activity state into a PNG, SVG or PDF, or print "
                                                      "its frame tree"
                                                    : "Draw an entry of a widget into a PNG, SVG or PDF, or print its "
                                                      "frame tree");
        target.addTo(cmd);
        cmd->add_option("--out", out,
                        "The picture: .png, .svg or .pdf (several frames: an animated .png, played in a loop, "
                        "its first and last picture held a second)")
            ->type_name("FILE");
        cmd->add_flag("--tree", tree,
                      "Print the laid-out frame tree as JSON (with --out: as well; with --frames: an array of "
                      "the frames' trees)");
        // A state can only change from another state, and an entry from another entry or store.
        // Options not registered stay empty, which lets `run` test the three `from` fields without
        // asking which target it has.
        if (activity) {
            cmd->add_option("--from-json", fromJson,
                            "Draw the change to the state from this earlier content state (with --at-progress or "
                            "--frames)")
                ->type_name("STATE");
        } else {
            cmd->add_option("--from-entry", fromEntry,
                            "Draw the change to the entry from entry N of the same timeline (with --at-progress or "
                            "--frames)")
                ->type_name("N");
            cmd->add_option("--from-store", fromStore,
                            "Draw the change to the entry from the entry the store in DIR shows (with --at-progress "
                            "or --frames)")
                ->type_name("DIR");
        }
        cmd->add_option("--at-progress", atProgress,
                        "The moment of the change to draw: 0 (the earlier picture) to 1 (this one)")
            ->type_name("P");
        cmd->add_option("--frames", frames,
                        "Draw the change as K frames evenly spaced from 0 to 1 (2 to " +
                            std::to_string(host::maximumTransitionFrames) + ")")
            ->type_name("K");
        cmd->add_flag("--reduce-motion", reduceMotion, "With reduced motion: the change only crossfades");
    }

    // The picture the change starts from, drawn as `options` say otherwise.
    host::RenderedWidget earlier(const host::RenderOptions& options, const GlobalOptions& global,
                                 const host::HostEnvironment& environment,
                                 const std::shared_ptr<const host::DrawingResources>& resources) const {
        // The copy keeps size, mode, scale and the rest the same on both sides, so the change
        // shows only what the `from` option replaces. `run` has made sure that one such option is
        // set; --from-store is what remains when the other two are empty.
        host::RenderOptions before = options;
        if (!fromJson.empty()) {
            try {
                // `activity` is set whenever --from-json can be, as both belong to the activity
                // commands. Only the state is replaced: the earlier picture keeps the staleness
                // and presentation of the later one.
                before.activity->state = readContentState(fromJson, "");
            } catch (const platform::cli::CommandError& e) {
                // The shared reader does not know which option its text came from. Without the
                // prefix, the user could not tell this state from the one given with --json.
                throw UsageError(std::string("--from-json: ") + e.what());
            }
            return {before, environment.services(), resources};
        }
        if (!fromEntry.empty()) {
            const std::int64_t index = platform::cli::parseInt64(fromEntry, "--from-entry");
            if (index < 0) throw UsageError("--from-entry: must be 0 or more");
            before.entry = static_cast<std::size_t>(index);
            try {
                return {before, environment.services(), resources};
            } catch (const platform::foundation::Error& e) {
                // The earlier entry is the one this option names.
                if (e.field() != "entry") throw;
                throw UsageError("--from-entry: " + e.message());
            }
        }
        std::error_code ec;
        // The overload with an error code returns false for a path that cannot be examined, where
        // the other would throw, so such a path gets the same message as one that is not a folder.
        if (!std::filesystem::is_directory(fromStore, ec)) {
            throw UsageError("--from-store: " + fromStore + " is not a folder");
        }
        // Only the store differs: clock and calendars come from the same global options. This
        // environment is destroyed on return, so the returned picture must not go on using its
        // services.
        host::HostEnvironment elsewhere(fromStore, global.clock(), global.calendars());
        host::sayIfUnreadable(elsewhere);
        return {before, elsewhere.services(), resources};
    }

    // Checks the combinations of options before reading any store, so a usage error costs no
    // drawing and leaves no output behind. It ends the process itself on success and hence has no
    // return statement.
    int run(const GlobalOptions& global) const {
        if (!out.empty()) {
            const auto extension = std::filesystem::path(out).extension();
            // The comparison is exact, so `picture.PNG` is refused.
            if (extension != ".png" && extension != ".svg" && extension != ".pdf") {
                throw UsageError("--out: \"" + out + "\" must end in .png, .svg or .pdf");
            }
        }
        const char* fromOption = target.activity ? "--from-json" : "--from-entry or --from-store";
        const bool change = !fromEntry.empty() || !fromStore.empty() || !fromJson.empty();
        if (!fromEntry.empty() && !fromStore.empty()) throw UsageError("give --from-entry or --from-store, not both");
        if (!atProgress.empty() && !frames.empty()) throw UsageError("give --at-progress or --frames, not both");
        // The checks go both ways: a change needs a moment or frames, and a moment or frames need
        // a change. After them, `change` with no frames means that --at-progress was given.
        if (change && atProgress.empty() && frames.empty()) {
            throw UsageError("give the moment of the change to draw (--at-progress) or its frames (--frames)");
        }
        if (!change && !atProgress.empty()) throw UsageError(std::string("--at-progress needs ") + fromOption);
        if (!change && !frames.empty()) throw UsageError(std::string("--frames needs ") + fromOption);
        double progress = 1;
        if (!atProgress.empty()) {
            progress = platform::cli::parseReal(atProgress, "--at-progress");
            // Written as a negation so that NaN is refused too: both comparisons are false for it,
            // whereas `progress < 0 || progress > 1` would let it through.
            if (!(progress >= 0 && progress <= 1)) throw UsageError("--at-progress: must be 0 to 1");
        }
        // Zero stands for "no frames asked for" and selects the single-picture path below. The
        // lower limit of 2 keeps the two apart and leaves room for both ends of the change; 5
        // frames, for example, stand at 0, 0.25, 0.5, 0.75 and 1.
        std::size_t count = 0;
        if (!frames.empty()) {
            const std::int64_t k = platform::cli::parseInt64(frames, "--frames");
            // Compared as signed 64-bit numbers, so a negative K fails the first test instead of
            // turning into a huge count.
            if (k < 2 || k > static_cast<std::int64_t>(host::maximumTransitionFrames)) {
                throw UsageError("--frames: must be 2 to " + std::to_string(host::maximumTransitionFrames));
            }
            count = static_cast<std::size_t>(k);
            if (!out.empty() && std::filesystem::path(out).extension() != ".png") {
                throw UsageError("--out: several frames are written as an animated .png");
            }
        }
        // A value given wrong is said before one not given.
        const auto options = target.resolved(global);
        if (out.empty() && !tree) throw UsageError("give --out FILE or --tree");
        const auto environment = host::widgetsEnvironmentOf(global);
        // Not const, because `transitionFrom` alters it in place. It is built before the earlier
        // picture, which borrows its drawing resources.
        host::RenderedWidget widget(options, environment->services());
        if (count > 0) {
            const auto moments = widget.transitionFramesFrom(earlier(options, global, *environment, widget.resources()),
                                                             count, reduceMotion);
            // The file is written before the tree is printed, so if writing throws, no tree
            // appears for a picture that was not saved.
            if (!out.empty()) platform::cli::writeOutputFile(out, host::animatedPNG(moments, 0, 1));
            if (tree) {
                Json trees = Json::array();
                for (const auto& moment : moments) trees.push_back(moment.treeJson());
                platform::cli::printJson(trees);
            }
            // Ends the process here. Were it to return, control would run on into the
            // single-picture path. Local destructors are skipped, so output has to be complete
            // before this call.
            platform::cli::exitWithoutTearingDown(0);
        }
        if (change)
            widget.transitionFrom(earlier(options, global, *environment, widget.resources()), progress, reduceMotion);
        // Comes after the transition, so both the picture and the tree show the chosen moment of
        // the change and not the final state.
        if (!out.empty()) widget.write(out);
        if (tree) platform::cli::printJson(widget.treeJson());
        platform::cli::exitWithoutTearingDown(0);
    }
};

// Performs the tap, then passes on to the app what belongs there. The request is decoded and
// resolved in two steps, so that one decoded point serves the tap.
struct TapCommand {
    CLI::App* cmd = nullptr;
    DrawTarget target;
    std::string at;

    void addTo(CLI::App& app, bool activity) {
        target.activity = activity;
        cmd = app.add_subcommand("tap", activity ? "Tap a Live Activity presentation at a point and do what the "
                                                   "system would"
                                                 : "Tap a widget at a point and do what the host would");
        target.addTo(cmd);
        cmd->add_option("--at", at, "The point in points, from the top left")->required()->type_name("X,Y");
    }

    int run(const GlobalOptions& global) const {
        const auto comma = at.find(',');
        // For `20,30` this gives x = 20 and y = 30. Without a comma there is nothing to split, and
        // the NAN placeholders never get further than the check two lines down.
        const double x = comma == std::string::npos ? NAN : platform::cli::parseReal(at.substr(0, comma), "--at");
        const double y = comma == std::string::npos ? NAN : platform::cli::parseReal(at.substr(comma + 1), "--at");
        if (comma == std::string::npos) throw UsageError("--at: \"" + at + "\" is not X,Y");
        const auto environment = host::widgetsEnvironmentOf(global);
        const auto request = target.decoded(platform::ui::Point{x, y});
        const host::RenderedWidget widget(target.resolved(request, global), environment->services());
        // Dereferences the point, which relies on the decoder filling it in whenever the tap rule
        // is on, as it is when `decoded` gets a point. The tap is hit-tested against the same tree
        // that was laid out for the drawing options.
        const auto result =
            host::performTap(widget.tree(), *request.point, environment->services(), environment->widgetCenter());
        Json out = host::tapJson(result);
        // The system runs an audio or Live Activity intent in the app's process, launching it when
        // none runs; a URL goes to the app when it runs.
        const bool intentForApp = result.action && result.action->intent && host::runsInApp(*result.action->intent);
        // The bus is opened only if there is something for the app; a tap that hits nothing, or an
        // intent that runs here, leaves it alone. An intent for the app goes before a URL, and the
        // second branch below may dereference `url` because this condition guarantees it there.
        if (intentForApp || (result.action && result.action->url)) {
            // May be null when there is no bus: the hand-over functions accept that and report it
            // as not handed. Otherwise the call can hold up this command for up to `appPatience`,
            // 1000 ms, before anything is printed.
            const auto bus = platform::notify::SessionBus::connect();
            const auto handed = intentForApp
                                    ? host::handIntentToApp(bus.get(), *result.action->intent, global.storeDirectory())
                                    : host::handURLToApp(bus.get(), result.action->url->absoluteString());
            // A failed hand-over becomes part of the printed result and not an error, so the exit
            // code is still 0. Scripts have to look at the JSON to learn whether the app took it.
            host::addHandOver(handed, out);
        }
        platform::cli::printJson(out);
        return 0;
    }
};

// Builds the same tree as `RenderCommand` from the same options, but reads out its accessibility
// elements and writes no picture.
struct AccessibilityCommand {
    CLI::App* cmd = nullptr;
    DrawTarget target;

    void addTo(CLI::App& app, bool activity) {
        target.activity = activity;
        cmd = app.add_subcommand("accessibility", activity ? "Print what a screen reader says for a Live Activity "
                                                             "presentation, in reading order"
                                                           : "Print what a screen reader says for a widget, in "
                                                             "reading order");
        target.addTo(cmd);
    }

    int run(const GlobalOptions& global) const {
        const auto environment = host::widgetsEnvironmentOf(global);
        const host::RenderedWidget widget(target.resolved(global), environment->services());
        Json list = Json::array();
        for (const auto& e : platform::ui::accessibilityElements(widget.tree())) {
            Json item = Json::object(
                {{"role", std::string(platform::ui::accessibilityRoleNames.name(e.role))}, {"label", e.label}});
            // The key is left out for an element without an on/off state, so its absence differs
            // from false. A tree with no elements prints an empty array.
            if (e.isOn) item["isOn"] = *e.isOn;
            list.push_back(std::move(item));
        }
        platform::cli::printJson(list);
        return 0;
    }
};

} // namespace

// Widget and activity commands are separate objects of the same types, since each holds its own
// parsed values and its own CLI11 pointer. They must stay where they are once `addTo` has bound
// options to their fields.
struct DrawingCommands::Commands {
    ActivityStateCommand activityState;
    RenderCommand render, activityRender;
    TapCommand tap, activityTap;
    AccessibilityCommand accessibility, activityAccessibility;
};

DrawingCommands::DrawingCommands() : commands_(std::make_unique<Commands>()) {}
// Defined here because the unique_ptr can delete `Commands` only where that type is complete.
DrawingCommands::~DrawingCommands() = default;

// `activityState` must come first: it creates the `activity` subcommand that the other activity
// commands dereference as their parent. Its pointer is null before that.
void DrawingCommands::addTo(CLI::App& app) {
    auto& c = *commands_;
    c.activityState.addTo(app);
    c.render.addTo(app, false);
    c.activityRender.addTo(*c.activityState.activity, true);
    c.tap.addTo(app, false);
    c.activityTap.addTo(*c.activityState.activity, true);
    c.accessibility.addTo(app, false);
    c.activityAccessibility.addTo(*c.activityState.activity, true);
}

// Needs `addTo` and the parse to have happened, as it reads pointers set by the first and flags
// set by the second. nullopt says that none of these commands was chosen, which differs from an
// exit code of 0 and leaves the caller free to try others.
std::optional<int> DrawingCommands::run(const GlobalOptions& global) const {
    const auto& c = *commands_;
    if (c.activityState.cmd->parsed()) return c.activityState.run(global);
    if (c.render.cmd->parsed()) return c.render.run(global);
    if (c.tap.cmd->parsed()) return c.tap.run(global);
    if (c.accessibility.cmd->parsed()) return c.accessibility.run(global);
    if (c.activityRender.cmd->parsed()) return c.activityRender.run(global);
    if (c.activityTap.cmd->parsed()) return c.activityTap.run(global);
    if (c.activityAccessibility.cmd->parsed()) return c.activityAccessibility.run(global);
    return std::nullopt;
}

} // namespace host
