// metronome-widgets: the widget host. It plays the system's part: asks the extension's
// providers for timelines, runs its intents and builds its links, and prints what comes back.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/Intents/MetronomeIntentCatalogue.h"
#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"
#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "app/AppBus.h"
#include "host/EntryJson.h"
#include "host/GalleryCommands.h"
#include "host/HostEnvironment.h"
#include "host/LayoutCheck.h"
#include "host/LiveCommands.h"
#include "host/TapHandling.h"
#include "host/WidgetHost.h"
#include "host/WidgetRendering.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/cli/CommandLine.h"
#include "platform/notify/SessionBus.h"

namespace {

using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;

// `name` turns one item into text, so the same loop serves widget kinds and widget families. An
// empty range gives an empty string.
template <class Items, class Name>
std::string joined(const Items& items, Name name) {
    std::string list;
    for (const auto& item : items) {
        // The separator goes in front of an item once the list holds text, so none trails at the
        // end: "a" and "b" become "a, b".
        if (!list.empty()) list += ", ";
        list += name(item);
    }
    return list;
}

// The list is built afresh on each call from the hosted widgets, so the help text and the error
// for an unknown kind name the same kinds.
std::string kindList() {
    return joined(host::hostedWidgets(), [](const host::HostedWidget& w) { return w.configuration.kind; });
}

// The command structs share one pattern: `addTo` binds the fields to parser options by reference,
// the parser fills them, and `run` reads them. An object must therefore stay alive at the same
// address from `addTo` until the parse is over.
struct TimelineCommand {
    CLI::App* cmd = nullptr;
    std::string kind;
    std::string family;
    std::string request = "timeline";
    bool preview = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("timeline", "Ask a widget's provider for a timeline and print it as JSON");
        // `kindList()` runs while the option is registered, so the widget list is read whenever
        // the program starts, whichever command is asked for.
        cmd->add_option("KIND", kind, "Widget kind: " + kindList())->required();
        cmd->add_option("--family", family, "Widget family (default: the kind's first family)")->type_name("F");
        cmd->add_option("--request", request, "Which request: timeline, snapshot or placeholder")
            ->type_name("R")
            ->capture_default_str();
        cmd->add_flag("--preview", preview, "Ask as the widget gallery does");
    }

    // Kind, family and request are checked in this order, and the first bad one throws.
    int run(const GlobalOptions& global) const {
        const host::HostedWidget* widget = host::findWidget(kind);
        if (widget == nullptr) throw UsageError("unknown widget kind \"" + kind + "\" (known: " + kindList() + ")");
        platform::widgetkit::TimelineProviderContext context;
        context.isPreview = preview;
        const auto& families = widget->configuration.supportedFamilies;
        // The first supported family is the default, which needs each hosted widget to support at
        // least one. The order of that list therefore decides what `timeline KIND` answers without
        // `--family`.
        context.family = families.front();
        if (!family.empty()) {
            const auto parsed = platform::widgetkit::parseWidgetFamily(family);
            // Two cases end in the same error: a name that is no family at all, and a real family
            // that this kind does not offer. `parsed` is tested first because it is dereferenced
            // in the second test.
            if (!parsed || !widget->configuration.supports(*parsed)) {
                const auto offered = joined(families, [](auto f) { return std::string(platform::widgetkit::name(f)); });
                throw UsageError("unknown family \"" + family + "\" for " + kind + " (offered: " + offered + ")");
            }
            context.family = *parsed;
        }
        const auto requestKind = platform::widgetkit::timelineRequestNames.parse(request);
        if (!requestKind) {
            throw UsageError("unknown request \"" + request + "\" (use timeline, snapshot or placeholder)");
        }
        // The environment is built only after the arguments have passed, so a mistyped kind,
        // family or request ends the command before this point.
        host::HostEnvironment environment(global);
        platform::cli::printJson(host::timelineJson(*widget, environment.services(), *requestKind, context));
        return 0;
    }
};

// Listing the bundle needs string tables and a locale only, so no `HostEnvironment` is built here.
struct WidgetsCommand {
    CLI::App* cmd = nullptr;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("widgets", "List the widget bundle as JSON: kinds, gallery keys, families, margins");
    }

    int run(const GlobalOptions& global) const {
        const platform::foundation::StringTables strings(host::resourcesDirectory() / "Strings");
        // A locale given on the command line wins; without one the process environment decides in
        // which language the texts appear.
        platform::cli::printJson(host::bundleJson(strings, global.locale ? *global.locale : host::environmentLocale()));
        return 0;
    }
};

// A content state from --json text or a --file.
metronome::ContentState readContentState(const std::string& json, const std::string& file) {
    // Exactly one source must be given. The two `empty()` results are equal both when neither is
    // set (true, true) and when both are (false, false), so one comparison refuses both cases.
    if (json.empty() == file.empty()) throw UsageError("give the content state with --json or --file");
    std::string text = json;
    if (!file.empty()) {
        text = platform::cli::readInputFile(file, "--file");
    }
    try {
        // Text from the command line and text from a file go through the same decoder, so they are
        // held to the same format.
        return platform::json::decode<metronome::ContentState>(text);
    } catch (const platform::json::DecodingError& e) {
        // This is a `CommandError` and not a `UsageError`: the options were used properly, but the
        // content they led to cannot be read.
        throw platform::cli::CommandError(std::string("the content state does not decode: ") + e.what());
    }
}

// The strings and the flag belong to the calling command and are bound by reference. `activity
// state` and the drawing commands under `activity` share these options, so a change here reaches
// all of them.
void addContentStateOptions(CLI::App* cmd, std::string& json, std::string& file, bool& stale) {
    auto* text = cmd->add_option("--json", json,
                                 "The content state as JSON text (default: the app's current activity, as the "
                                 "system keeps it)")
                     ->type_name("TEXT");
    // `excludes` makes the parser refuse `--json` together with `--file`, before any command runs.
    cmd->add_option("--file", file, "A file holding the content state")->type_name("F")->excludes(text);
    cmd->add_flag("--stale", stale,
                  "The system reports the activity as stale (a kept one is when its stale date has "
                  "passed)");
}

// The state drawn: the one given, or the app's current activity as the system keeps it, stale
// once its stale date has passed.
std::pair<metronome::ContentState, bool> activityState(const std::string& json, const std::string& file, bool stale,
                                                       const GlobalOptions& global) {
    // With a given state neither the clock nor the store is consulted, and only `--stale` decides
    // staleness. Empty text counts as not given, so `--json ""` goes on to the kept activity.
    if (!json.empty() || !file.empty()) return {readContentState(json, file), stale};
    // The time is read once and used both to find the current activity and to judge its phase. Two
    // readings could fall on either side of the stale date and disagree.
    const auto now = global.clock()->now();
    platform::activitykit::ActivityStore store(metronome::activityStoreFile(), false);
    const auto current = store.current(now);
    if (!current) {
        throw platform::cli::CommandError("no Live Activity is kept: start one with `metronome-app activity start`, "
                                          "or give the state with --json or --file");
    }
    try {
        // The kept state is turned back into JSON text and decoded from there, so it passes the
        // same decoder as a state given with `--json`, and a state that does not fit is reported
        // below.
        const auto state =
            platform::json::decode<metronome::ContentState>(platform::json::serialize(current->contentState));
        // `--stale` can only add staleness: it forces a fresh activity to count as stale, but
        // leaving it out does not make an expired one fresh.
        return {state,
                stale || platform::activitykit::phase(*current, now) == platform::activitykit::ActivityPhase::stale};
    } catch (const platform::json::DecodingError& e) {
        throw platform::cli::CommandError(std::string("the kept activity's state does not decode: ") + e.what());
    }
}

// Besides its own `state` command, this struct creates the parent `activity` command. `main` hangs
// the activity forms of render, tap and accessibility on that pointer, so `addTo` has to run here
// before it runs for them.
struct ActivityStateCommand {
    CLI::App* activity = nullptr;
    CLI::App* cmd = nullptr;
    std::string json;
    std::string file;
    bool stale = false;

    void addTo(CLI::App& app) {
        activity = app.add_subcommand("activity", "The Live Activity: its state, and its presentations drawn");
        // `activity` does nothing by itself; the parser insists on one of its subcommands.
        activity->require_subcommand(1);
        cmd = activity->add_subcommand("state", "Decode a content state and show how it is displayed");
        addContentStateOptions(cmd, json, file, stale);
    }

    int run(const GlobalOptions& global) const {
        const auto [state, isStale] = activityState(json, file, stale, global);
        // `displayed` differs from `state` only for a stale activity. Both are printed, so the
        // effect of the stale adjustment can be seen by comparing them.
        const auto displayed = isStale ? state.staleAdjusted() : state;
        const auto timer = metronome::dailyTotalTimer(displayed);
        const auto spoken = metronome::dailyTotalSpokenValue(state);
        Json out = Json::object();
        out["state"] = state;
        out["displayed"] = displayed;
        out["frozenText"] =
            metronome::DailyTotalDurationFormat().format(metronome::Duration::ofSeconds(state.dailyTotalFrozenSeconds));
        // The key stays in the output with null when there is no spoken value, so a reader of the
        // JSON can count on finding it.
        out["spokenText"] = spoken ? Json(*spoken) : Json(nullptr);
        out["timer"] = host::timerJson(timer.start, timer.end, timer.pauseTime);
        platform::cli::printJson(out);
        return 0;
    }
};

// What the drawing commands draw: an entry of a widget's timeline, or (under `activity`) the
// Live Activity's state in one of its presentations; and how.
struct DrawTarget {
    // Must be set before `addTo`, which registers a different set of options for each value, and
    // must not change afterwards, because `resolved` uses it to decide which fields to read.
    bool activity = false;
    std::string kind, family, request = "timeline";
    // Kept as text so that "not given" can be told from 0; `resolved` parses it.
    std::string entry;
    bool preview = false, pending = false;
    // The drawing options stay as the user typed them until `resolved` has them read, so bad
    // values are reported when the command runs and not by the parser.
    host::DrawingOptionTexts options;
    std::string presentation = "lockScreen";
    std::string json, file;
    bool stale = false;

    // The first group of options depends on `activity`; those from `--mode` on are common to both.
    // Fields of the group that is not registered keep their defaults, and `resolved` does not read
    // them.
    void addTo(CLI::App* cmd) {
        auto& o = options;
        if (activity) {
            cmd->add_option("--presentation", presentation, "lockScreen, expanded, compact or minimal")
                ->type_name("P")
                ->capture_default_str();
            addContentStateOptions(cmd, json, file, stale);
        } else {
            cmd->add_option("KIND", kind, "Widget kind")->required();
            // Unlike the `timeline` command, drawing does not fall back to the kind's first
            // family, so the option is required.
            cmd->add_option("--family", family, "Widget family")->required()->type_name("F");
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

    // The options as given, with the global locale and the decoded content state.
    host::RenderOptions resolved(const GlobalOptions& global) const {
        host::RenderOptions out;
        // A copy is needed because the method is const and the locale may be replaced on the next
        // line. Without a global locale, the one already in `options` stands.
        host::DrawingOptionTexts texts = options;
        if (global.locale) texts.locale = *global.locale;
        host::readDrawingOptions(texts, out);
        out.pending = pending;
        if (!activity) {
            out.kind = kind;
            out.family = host::readFamily(family);
            out.request = host::readRequest(request);
            if (!entry.empty()) {
                // Parsed as a signed number so that -1 can be refused by name; cast straight to
                // `std::size_t` it would become a huge index. Only the lower bound is checked,
                // since the timeline has not been asked for yet.
                const std::int64_t index = platform::cli::parseInt64(entry, "--entry");
                if (index < 0) throw UsageError("--entry: must be 0 or more");
                out.entry = static_cast<std::size_t>(index);
            }
            out.preview = preview;
        } else {
            // The presentation is checked before the state is fetched, so a misspelt name is
            // reported even when no activity is kept.
            const auto place = host::activityPresentationNames.parse(presentation);
            if (!place) {
                throw UsageError("--presentation: \"" + presentation +
                                 "\" is not lockScreen, expanded, compact or minimal");
            }
            // Without `--json` or `--file` this reads the activity store, so resolving the options
            // can fail with a `CommandError` as well as a `UsageError`.
            const auto [state, isStale] = activityState(json, file, stale, global);
            // Setting `out.activity` is what marks the options as a Live Activity drawing; for a
            // widget it is left unset, and `kind`, `family` and `request` are filled in instead.
            out.activity = host::ActivityOptions{state, isStale, *place};
        }
        return out;
    }
};

// One type serves both `render` and `activity render`. `main` makes an object for each, because
// the fields and the `cmd` pointer belong to a single registration.
struct RenderCommand {
    CLI::App* cmd = nullptr;
    DrawTarget target;
    std::string out;
    bool tree = false;

    void addTo(CLI::App& app, bool activity) {
        target.activity = activity;
        cmd = app.add_subcommand("render", activity ? "Draw a Live Activity state into a PNG, SVG or PDF, or print "
                                                      "its frame tree"
                                                    : "Draw an entry of a widget into a PNG, SVG or PDF, or print its "
                                                      "frame tree");
        target.addTo(cmd);
        cmd->add_option("--out", out, "The picture: .png, .svg or .pdf")->type_name("FILE");
        cmd->add_flag("--tree", tree, "Print the laid-out frame tree as JSON (with --out: as well)");
    }

    int run(const GlobalOptions& global) const {
        // `--out` and `--tree` may be combined, but at least one is needed, or the drawing would
        // leave no result.
        if (out.empty() && !tree) throw UsageError("give --out FILE or --tree");
        if (!out.empty()) {
            // The ending is checked before anything is drawn. The comparison is exact: "a.b.png"
            // passes, while "a.PNG", "a" and a file named just ".png" are refused, the last
            // because a leading dot starts a name and not an extension.
            const auto extension = std::filesystem::path(out).extension();
            if (extension != ".png" && extension != ".svg" && extension != ".pdf") {
                throw UsageError("--out: \"" + out + "\" must end in .png, .svg or .pdf");
            }
        }
        host::HostEnvironment environment(global);
        // The widget is made once, and both the picture and the tree come from this object, so
        // with `--out` and `--tree` together they describe the same drawing.
        const host::RenderedWidget widget(target.resolved(global), environment.services());
        if (!out.empty()) widget.write(out);
        if (tree) platform::cli::printJson(widget.treeJson());
        return 0;
    }
};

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
        // The text is split at the first comma: "12,30.5" gives x = 12 and y = 30.5. All that
        // follows that comma goes to the parser for y.
        const auto comma = at.find(',');
        const double x = comma == std::string::npos ? NAN : platform::cli::parseReal(at.substr(0, comma), "--at");
        const double y = comma == std::string::npos ? NAN : platform::cli::parseReal(at.substr(comma + 1), "--at");
        // NAN only fills the constants when there is no comma. This check must stay ahead of the
        // tap, so that such a point never reaches it.
        if (comma == std::string::npos) throw UsageError("--at: \"" + at + "\" is not X,Y");
        host::HostEnvironment environment(global);
        const host::RenderedWidget widget(target.resolved(global), environment.services());
        // The tap is carried out on the laid-out tree with this process's own services; telling
        // the app comes afterwards and does not change `result`.
        const auto result = host::performTap(widget.tree(), {x, y}, environment.services(), environment.widgetCenter());
        Json out = host::tapJson(result);
        // The app, when it runs, takes the intent (the Live Activity's button runs in its process)
        // and the URL.
        if (result.action && (result.action->intent || result.action->url)) {
            // The bus is connected only when the tap produced an intent or a URL, so a tap on
            // plain content does not touch it.
            const auto bus = platform::notify::SessionBus::connect();
            // Gives false both when there is no session bus and when the call does not succeed.
            // The limit of 500 ms keeps the command from waiting long for an app that does not
            // answer.
            const auto call = [&](const char* member, const std::string& argument) {
                return bus && bus->call(app::bus::name, app::bus::objectPath, app::bus::interface, member, argument,
                                        std::chrono::milliseconds(500));
            };
            // `handedToApp` appears only when there was something to hand over, so a missing key
            // means "nothing to pass on" and false means "the app did not take it". Only the
            // intent's type is sent, not its parameters.
            if (result.action->intent) out["handedToApp"] = call(app::bus::performIntent, result.action->intent->type);
            if (result.action->url) out["handedToApp"] = call(app::bus::openURL, result.action->url->absoluteString());
        }
        platform::cli::printJson(out);
        return 0;
    }
};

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
        host::HostEnvironment environment(global);
        const host::RenderedWidget widget(target.resolved(global), environment.services());
        Json list = Json::array();
        // The elements come from the same tree that the drawing and tap commands use, so options
        // such as size, locale and `--redacted` apply here too.
        for (const auto& e : platform::ui::accessibilityElements(widget.tree())) {
            Json item = Json::object(
                {{"role", std::string(platform::ui::accessibilityRoleNames.name(e.role))}, {"label", e.label}});
            // Only an element with an on/off state gets the key. A missing `isOn` is therefore not
            // the same as false, which means a control that is off.
            if (e.isOn) item["isOn"] = *e.isOn;
            list.push_back(std::move(item));
        }
        platform::cli::printJson(list);
        return 0;
    }
};

// Reads the catalogue's metadata only: no intent is made or run, and neither the store nor the
// global options are needed.
struct IntentsCommand {
    CLI::App* cmd = nullptr;

    void addTo(CLI::App& app) { cmd = app.add_subcommand("intents", "List the extension's intents as JSON"); }

    int run() const {
        Json list = Json::array();
        for (const auto& entry : metronome::metronomeIntentCatalogue().entries()) {
            list.push_back(platform::intents::metadataJson(*entry.metadata));
        }
        platform::cli::printJson(list);
        return 0;
    }
};

struct IntentCommand {
    CLI::App* cmd = nullptr;
    std::string type;

    // `global` is not const because its options are registered a second time, on this subcommand.
    // Both registrations fill the same object, so `run` need not know on which side of `intent` an
    // option was written.
    void addTo(CLI::App& app, GlobalOptions& global) {
        cmd = app.add_subcommand("intent", "Run one intent against the store, as a tap on its control does; "
                                           "parameters follow as --NAME VALUE (see `intents`)");
        cmd->add_option("TYPE", type, "Intent type, e.g. AdjustBPMMetronomeWidgetIntent")->required();
        // The intent's own parameters are not known to the parser: they stay here as extras
        // instead of falling through, and the global options are taken here too.
        global.addTo(*cmd);
        cmd->fallthrough(false);
        // Without this the parser would reject the first `--NAME` it does not know. The extras are
        // read back by `parameterTexts`, which does the checking the parser gives up here.
        cmd->allow_extras();
    }

    // "--name value" and "--name=value" pairs.
    std::vector<std::pair<std::string, std::string>> parameterTexts() const {
        std::vector<std::pair<std::string, std::string>> texts;
        // The extras come back in the order typed, and the pairs keep that order. A name given
        // twice yields two pairs; nothing is merged here.
        const auto extras = cmd->remaining();
        for (std::size_t i = 0; i < extras.size(); ++i) {
            const std::string& word = extras[i];
            // `rfind` with position 0 can match only at the start, so it is a prefix test. The
            // size test refuses a bare "--", which would give a parameter without a name.
            if (word.rfind("--", 0) != 0 || word.size() == 2) {
                throw UsageError("unexpected argument \"" + word + "\" (parameters are --NAME VALUE)");
            }
            const auto equals = word.find('=');
            if (equals != std::string::npos) {
                // Split at the first equals sign: in "--delta=5" it is at index 7, so the name is
                // the 5 characters from index 2 and the value is "5". Later equals signs belong to
                // the value, and "--delta=" gives an empty one.
                texts.emplace_back(word.substr(2, equals - 2), word.substr(equals + 1));
            } else if (i + 1 < extras.size()) {
                // `++i` consumes the value so that the loop does not take it for a parameter. The
                // next word is accepted whatever it looks like, which lets a value begin with a
                // dash, as in "--delta -5".
                texts.emplace_back(word.substr(2), extras[++i]);
            } else {
                throw UsageError(word + " needs a value");
            }
        }
        return texts;
    }

    int run(const GlobalOptions& global) const {
        std::unique_ptr<metronome::MetronomeWidgetIntent> intent;
        try {
            // The catalogue finds the type and reads the parameter texts. Both come from the
            // command line, so its `IntentError` is passed on as a usage error, before the
            // environment exists or anything is written.
            intent = metronome::metronomeIntentCatalogue().make(type, parameterTexts());
        } catch (const platform::intents::IntentError& e) {
            throw UsageError(e.what());
        }
        host::HostEnvironment environment(global);
        intent->perform(environment.services());
        // The intent itself fails soft, as on the phone; the command says when its write did not
        // land (a store that cannot be written, or one another process held locked too long).
        if (environment.suite().failedWrites() > 0) {
            throw platform::cli::CommandError("cannot write the store " + environment.suite().file().string());
        }

        Json reloads = Json::array();
        // The widget center collects kinds while the intent performs, so this must come after
        // `perform`; earlier the list would lack the reloads the intent asked for.
        for (const auto& kind : environment.widgetCenter().reloadedKinds()) reloads.push_back(kind);
        Json out = Json::object();
        out["intent"] = type;
        // Taken from the intent and not from the typed texts, so the output shows the values the
        // intent actually held when it ran.
        out["parameters"] = platform::intents::parametersJson(intent->parameters());
        out["opensApp"] = intent->metadata().openAppWhenRun;
        out["reloads"] = std::move(reloads);
        platform::cli::printJson(out);
        return 0;
    }
};

// Building a link needs neither the store nor the global options, so `run` takes no arguments and
// makes no environment.
struct LinkCommand {
    CLI::App* cmd = nullptr;
    std::string linkHost;
    std::string subplace;
    std::string preset;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("link", "Print the deep link a widget hands to the app");
        cmd->add_option("--host", linkHost, "main or presets")->required()->type_name("HOST");
        cmd->add_option("--subplace", subplace, "The widget's subplace")->required()->type_name("S");
        cmd->add_option("--preset", preset, "A preset's id (main only)")->type_name("UUID");
    }

    int run() const {
        const auto parsedHost = metronome::MetronomeDeepLink::hostNames.parse(linkHost);
        if (!parsedHost) throw UsageError("--host: \"" + linkHost + "\" is neither main nor presets");
        // Stays empty without `--preset`, and `make` then gets no preset. Text that is not a UUID
        // is an error and not treated as absent, so a typing mistake cannot quietly give a link
        // without its preset.
        std::optional<platform::foundation::UUID> presetID;
        if (!preset.empty()) {
            presetID = platform::foundation::UUID::parse(preset);
            if (!presetID) throw UsageError("--preset: \"" + preset + "\" is not a UUID");
        }
        // Printed as a bare line and not as JSON, so the output can be used directly as a URL.
        std::cout << metronome::MetronomeDeepLink::make(*parsedHost, subplace, presetID).absoluteString() << '\n';
        return 0;
    }
};

// Most options are bound straight to fields of `set`, whose initial values are the defaults shown
// in the help. The dynamic types and the states need converting first, which is why this `run` is
// not const.
struct CheckCommand {
    CLI::App* cmd = nullptr;
    host::CheckSet set;
    // Held as text because an item may be a range; `run` has the ranges read into
    // `set.dynamicTypes`.
    std::vector<std::string> dynamicTypes{"xSmall..xxxLarge"};
    std::string json, file;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("check", "Lay out every widget and Live Activity variant and report, one JSON object "
                                          "a line, what a designer would reject: overlapping texts, texts cut or "
                                          "shrunk where nothing allows it, words broken, content outside the widget, "
                                          "controls under 24x24 points or without a spoken label. Exit 1 when "
                                          "anything is found");
        // The delimiter lets one argument carry several values: "--kind A,B" adds two kinds.
        cmd->add_option("--kind", set.kinds, "Widget kinds, or LiveActivity (default: all)")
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
        cmd->add_option("--locales", set.locales, "Locales of the texts")
            ->delimiter(',')
            ->type_name("L,...")
            ->capture_default_str();
        cmd->add_option("--request", set.request, "Which entry: of the timeline, snapshot or placeholder request")
            ->type_name("R")
            ->capture_default_str();
        auto* text = cmd->add_option("--json", json,
                                     "The Live Activity's content state (default: one playing, one "
                                     "paused)")
                         ->type_name("TEXT");
        cmd->add_option("--file", file, "A file holding the content state")->type_name("F")->excludes(text);
    }

    int run(const GlobalOptions& global) {
        set.dynamicTypes = host::parseDynamicTypes(dynamicTypes);
        // A given state takes the place of the default ones, so activity variants are laid out for
        // that state alone. Unlike the drawing commands, the check does not fall back to the kept
        // activity.
        if (!json.empty() || !file.empty()) set.states = {readContentState(json, file)};
        host::HostEnvironment environment(global);
        std::size_t findings = 0;
        // The callback gets a variant's options with the findings for it, and prints and counts
        // them; the return value is the number of variants. `findings` is captured by reference,
        // so it is complete once the call returns.
        const std::size_t variants = host::runLayoutCheck(
            set, environment, [&](const host::RenderOptions& o, const std::vector<host::LayoutFinding>& found) {
                for (const auto& f : found) {
                    Json line = Json::object();
                    line["finding"] = std::string(host::layoutFindingNames.name(f.kind));
                    line["kind"] = o.kind;
                    // A Live Activity line is told apart by presentation and play state, a widget
                    // line by family, so a reader of the output should expect one set of keys or
                    // the other.
                    if (o.activity) {
                        line["presentation"] =
                            std::string(host::activityPresentationNames.name(o.activity->presentation));
                        line["isPlaying"] = o.activity->state.isPlaying;
                    } else {
                        line["family"] = std::string(platform::widgetkit::name(o.family));
                    }
                    line["mode"] = std::string(platform::widgetkit::widgetRenderingModeNames.name(o.mode));
                    line["appearance"] = o.appearance == platform::ui::Appearance::dark ? "dark" : "light";
                    line["dynamicType"] = std::string(platform::ui::dynamicTypeSizeNames.name(o.dynamicType));
                    line["locale"] = o.locale;
                    line["subjects"] = f.subjects;
                    // Rounds to hundredths of a point to keep the lines short: 12.3456 becomes
                    // 1234.56, then 1235, then 12.35.
                    const auto round = [](double v) { return std::round(v * 100) / 100; };
                    line["frame"] = Json::object({{"x", round(f.frame.minX())},
                                                  {"y", round(f.frame.minY())},
                                                  {"w", round(f.frame.size.width)},
                                                  {"h", round(f.frame.size.height)}});
                    platform::cli::printJson(line);
                    ++findings;
                }
            });
        // The summary goes to standard error, so standard output holds nothing but one JSON object
        // a line and can be piped. It is printed even when nothing was found.
        std::cerr << "check: " << variants << " variants laid out, " << findings
                  << (findings == 1 ? " finding" : " findings") << '\n';
        return findings == 0 ? 0 : 1;
    }
};

} // namespace

// Registers all commands, then lets `platform::cli::run` parse and call back into the one that was
// chosen. The command objects are locals of `main` because the parser keeps references to their
// fields; they must not move into a narrower scope than the `run` call.
int main(int argc, char** argv) {
    CLI::App app{"metronome-widgets: the widget host of the metronome's widgets", "metronome-widgets"};
    app.require_subcommand(1);
    GlobalOptions global(metronome::appGroupLocation());
    global.addTo(app);

    TimelineCommand timeline;
    timeline.addTo(app);
    WidgetsCommand widgets;
    widgets.addTo(app);
    ActivityStateCommand activityState;
    activityState.addTo(app);
    IntentsCommand intents;
    intents.addTo(app);
    IntentCommand intent;
    intent.addTo(app, global);
    LinkCommand link;
    link.addTo(app);
    CheckCommand check;
    check.addTo(app);
    host::LiveCommands live;
    live.addTo(app);
    host::GalleryCommands galleries;
    galleries.addTo(app);
    RenderCommand render, activityRender;
    render.addTo(app, false);
    // Hangs on the `activity` command, so `activityState.addTo` must have run by now; before that
    // the pointer is null.
    activityRender.addTo(*activityState.activity, true);
    TapCommand tap, activityTap;
    tap.addTo(app, false);
    activityTap.addTo(*activityState.activity, true);
    AccessibilityCommand accessibility, activityAccessibility;
    accessibility.addTo(app, false);
    activityAccessibility.addTo(*activityState.activity, true);

    return platform::cli::run(app, argc, argv, [&] {
        // `parsed()` is true only for commands on the path the user typed. `render` and `activity
        // render` are separate parser nodes, so the order of these tests does not matter between
        // them.
        if (timeline.cmd->parsed()) return timeline.run(global);
        if (widgets.cmd->parsed()) return widgets.run(global);
        if (activityState.cmd->parsed()) return activityState.run(global);
        if (intents.cmd->parsed()) return intents.run();
        if (intent.cmd->parsed()) return intent.run(global);
        if (link.cmd->parsed()) return link.run();
        if (check.cmd->parsed()) return check.run(global);
        // An empty result means that none of this group's own commands was chosen, and the search
        // goes on. Any value, 0 included, is the exit code and ends it.
        if (const auto code = live.run(global)) return *code;
        if (const auto code = galleries.run(global)) return *code;
        if (render.cmd->parsed()) return render.run(global);
        if (tap.cmd->parsed()) return tap.run(global);
        if (accessibility.cmd->parsed()) return accessibility.run(global);
        if (activityRender.cmd->parsed()) return activityRender.run(global);
        if (activityTap.cmd->parsed()) return activityTap.run(global);
        if (activityAccessibility.cmd->parsed()) return activityAccessibility.run(global);
        // Reached only when no test above matched. A newly registered command needs its own line
        // in this chain, or it parses well and still ends here with the usage exit code.
        return platform::cli::usageExitCode;
    });
}
