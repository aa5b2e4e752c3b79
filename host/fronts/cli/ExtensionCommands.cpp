// The extension's own commands: its widgets and their timelines, its intents and its links.

#include "host/fronts/cli/ExtensionCommands.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/Intents/MetronomeIntentCatalogue.h"
#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "host/core/HostEnvironment.h"
#include "host/core/TapHandling.h"
#include "host/core/WidgetHost.h"
#include "host/fronts/FrontEnvironment.h"
#include "host/render/WidgetRendering.h"
#include "platform/foundation/Json.h"

namespace host {
namespace {

using platform::cli::GlobalOptions;
using platform::cli::UsageError;
using platform::json::Json;

// The separator goes in before an item once the list already holds text, so no trailing comma has
// to be cut: two items named a and b give "a, b", and an empty range gives an empty string. The
// name callable must return something a std::string can append.
template <class Items, class Name>
std::string joined(const Items& items, Name name) {
    std::string list;
    for (const auto& item : items) {
        if (!list.empty()) list += ", ";
        list += name(item);
    }
    return list;
}

// The parser writes straight into these fields, because add_option and add_flag keep references to
// them. The object must therefore stay at one address from addTo until parsing is over, and run
// may read the fields only after that.
struct TimelineCommand {
    CLI::App* cmd = nullptr;
    std::string kind;
    std::string family;
    std::string request = "timeline";
    bool preview = false;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("timeline", "Ask a widget's provider for a timeline and print it as JSON");
        cmd->add_option("KIND", kind, "Widget kind: " + host::widgetKindList())->required();
        cmd->add_option("--family", family, "Widget family (default: the kind's first family)")->type_name("F");
        cmd->add_option("--request", request, "Which request: timeline, snapshot or placeholder")
            ->type_name("R")
            ->capture_default_str();
        cmd->add_flag("--preview", preview, "Ask as the widget gallery does");
    }

    int run(const GlobalOptions& global) const {
        const host::HostedWidget* widget = host::findWidget(kind);
        if (widget == nullptr)
            throw UsageError("unknown widget kind \"" + kind + "\" (known: " + host::widgetKindList() + ")");
        platform::widgetkit::TimelineProviderContext context;
        context.isPreview = preview;
        const auto& families = widget->configuration.supportedFamilies;
        // The default is set first and replaced below only by a checked family, so the context
        // holds a family the widget offers. front() needs a non-empty list of supported families.
        context.family = families.front();
        if (!family.empty()) {
            const auto parsed = platform::widgetkit::parseWidgetFamily(family);
            // Two mistakes share this branch: a text that names no family, and a real family this
            // kind does not offer. The null test has to come first, since the second test
            // dereferences the result.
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
        // The environment is built only once kind, family and request have passed, so a mistyped
        // argument ends the command before the store is involved.
        const auto environment = host::widgetsEnvironmentOf(global);
        platform::cli::printJson(host::timelineJson(*widget, environment->services(), *requestKind, context));
        return 0;
    }
};

struct WidgetsCommand {
    CLI::App* cmd = nullptr;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("widgets", "List the widget bundle as JSON: kinds, gallery keys, families, margins");
    }

    int run(const GlobalOptions& global) const {
        const platform::foundation::StringTables strings(host::resourcesDirectory() / "Strings");
        // A --locale on the command line wins; the environment's locale is asked for only when the
        // option is absent.
        platform::cli::printJson(host::bundleJson(strings, global.locale ? *global.locale : host::environmentLocale()));
        return 0;
    }
};

struct IntentsCommand {
    CLI::App* cmd = nullptr;

    void addTo(CLI::App& app) { cmd = app.add_subcommand("intents", "List the extension's intents as JSON"); }

    // This takes no global options because the list comes from the catalogue alone: neither store,
    // clock nor locale has a part in it.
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

    void addTo(CLI::App& app, GlobalOptions& global) {
        cmd = app.add_subcommand("intent", "Run one intent against the store, as a tap on its control does; "
                                           "parameters follow as --NAME VALUE (see `intents`)");
        cmd->add_option("TYPE", type, "Intent type, e.g. AdjustBPMMetronomeWidgetIntent")->required();
        // The intent's own parameters are not known to the parser: they stay here as extras
        // instead of falling through, and the global options are taken here too.
        global.addTo(*cmd);
        cmd->fallthrough(false);
        cmd->allow_extras();
    }

    // "--name value" and "--name=value" pairs.
    std::vector<std::pair<std::string, std::string>> parameterTexts() const {
        std::vector<std::pair<std::string, std::string>> texts;
        // These are the words the parser did not recognise, in the order typed. For example,
        // --delta 5 --name=a=b becomes the pairs (delta, 5) and (name, a=b).
        const auto extras = cmd->remaining();
        for (std::size_t i = 0; i < extras.size(); ++i) {
            const std::string& word = extras[i];
            // rfind with position 0 can match only at the start, so it is a prefix test. The size
            // test also refuses a bare "--", which would give an empty name.
            if (word.rfind("--", 0) != 0 || word.size() == 2) {
                throw UsageError("unexpected argument \"" + word + "\" (parameters are --NAME VALUE)");
            }
            // Only the first equals sign splits the word, so a value may contain more of them. In
            // --name=a=b it stands at index 6: four characters from index 2 give the name, and a=b
            // is left as the value. With --name= the value is empty.
            const auto equals = word.find('=');
            if (equals != std::string::npos) {
                texts.emplace_back(word.substr(2, equals - 2), word.substr(equals + 1));
            } else if (i + 1 < extras.size()) {
                // Advancing the index here consumes the value, so the loop's own step lands on the
                // next name. The value is taken as it stands, even when it begins with dashes,
                // which lets negative numbers through.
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
            intent = metronome::metronomeIntentCatalogue().make(type, parameterTexts());
        } catch (const platform::intents::IntentError& e) {
            // Turned into a usage error so that a wrong type or parameter is reported like any
            // other bad argument. This happens before the environment exists, so nothing has been
            // performed yet.
            throw UsageError(e.what());
        }
        const auto environment = host::environmentOf(global);
        // Fails when its write did not land (a store that cannot be written, or one another
        // process held locked too long).
        host::performIntent(*intent, environment->services());

        // Read after the intent has been performed, because the kinds it reloads are not known
        // earlier.
        Json reloads = Json::array();
        for (const auto& kind : environment->widgetCenter().reloadedKinds()) reloads.push_back(kind);
        Json out = Json::object();
        out["intent"] = type;
        // Taken from the intent that was made, not from the typed words, so the output shows the
        // parameters the intent actually holds.
        out["parameters"] = platform::intents::parametersJson(intent->parameters());
        out["opensApp"] = intent->metadata().openAppWhenRun;
        out["reloads"] = std::move(reloads);
        platform::cli::printJson(out);
        return 0;
    }
};

struct LinkCommand {
    CLI::App* cmd = nullptr;
    std::string linkHost;
    std::string subplace;
    std::string preset;

    void addTo(CLI::App& app) {
        cmd = app.add_subcommand("link", "Print the deep link a widget hands to the app");
        cmd->add_option("--host", linkHost, "main or presets")->required()->type_name("HOST");
        cmd->add_option("--subplace", subplace, "The widget's subplace")->required()->type_name("S");
        cmd->add_option("--preset", preset,
                        "A preset's id, after the subplace (the widgets name one in main links only)")
            ->type_name("UUID");
    }

    int run() const {
        const auto parsedHost = metronome::MetronomeDeepLink::hostNames.parse(linkHost);
        if (!parsedHost) throw UsageError("--host: \"" + linkHost + "\" is neither main nor presets");
        std::optional<platform::foundation::UUID> presetID;
        // An empty --preset counts as not given and leaves the id absent; any other text must
        // parse as a UUID, so a mistyped id stops the command instead of yielding a link without a
        // preset.
        if (!preset.empty()) {
            presetID = platform::foundation::UUID::parse(preset);
            if (!presetID) throw UsageError("--preset: \"" + preset + "\" is not a UUID");
        }
        std::cout << metronome::MetronomeDeepLink::make(*parsedHost, subplace, presetID).absoluteString() << '\n';
        return 0;
    }
};

} // namespace

// Holds the state of all five commands on the heap. Both the parser's references to option fields
// and the subcommand pointers lead into or out of this object, so it has to live as long as the
// CLI::App may still parse.
struct ExtensionCommands::Commands {
    TimelineCommand timeline;
    WidgetsCommand widgets;
    IntentsCommand intents;
    IntentCommand intent;
    LinkCommand link;
};

ExtensionCommands::ExtensionCommands() : commands_(std::make_unique<Commands>()) {}
// Defaulted here and not in the header, because deleting through the unique_ptr needs the complete
// Commands type.
ExtensionCommands::~ExtensionCommands() = default;

// Must be called before run, which dereferences the subcommand pointers set here. Only intent
// needs the global options as well: it turns fallthrough off, so it has to register them on its
// own subcommand, and parsing then writes into this object.
void ExtensionCommands::addTo(CLI::App& app, GlobalOptions& global) {
    commands_->timeline.addTo(app);
    commands_->widgets.addTo(app);
    commands_->intents.addTo(app);
    commands_->intent.addTo(app, global);
    commands_->link.addTo(app);
}

// Call this after the app has parsed. The first command found parsed decides the exit code, and
// usage errors leave as exceptions instead of codes. An absent result lets the caller try its
// other command groups.
std::optional<int> ExtensionCommands::run(const GlobalOptions& global) const {
    if (commands_->timeline.cmd->parsed()) return commands_->timeline.run(global);
    if (commands_->widgets.cmd->parsed()) return commands_->widgets.run(global);
    if (commands_->intents.cmd->parsed()) return commands_->intents.run();
    if (commands_->intent.cmd->parsed()) return commands_->intent.run(global);
    if (commands_->link.cmd->parsed()) return commands_->link.run();
    return std::nullopt;
}

} // namespace host
