// metronome-widgets: the widget host. It plays the system's part: asks the extension's
// providers for timelines and prints what they answer.

#include <iostream>
#include <string>

#include "MetronomeWidgets/SharedState/Services.h"
#include "host/WidgetHost.h"
#include "platform/cli/CommandLine.h"
#include "platform/store/SQLiteUserDefaults.h"
#include "platform/store/StoreLocation.h"

namespace {

using platform::cli::UsageError;

std::string kindList() {
    std::string list;
    for (const auto& widget : host::hostedWidgets()) {
        if (!list.empty()) list += ", ";
        list += widget.kind;
    }
    return list;
}

std::string familyList(const host::HostedWidget& widget) {
    std::string list;
    for (const auto family : widget.families) {
        if (!list.empty()) list += ", ";
        list += platform::widgetkit::name(family);
    }
    return list;
}

struct TimelineCommand {
    std::string kind;
    std::string family;
    std::string request = "timeline";
    bool preview = false;

    void addTo(CLI::App& app) {
        auto* cmd = app.add_subcommand("timeline", "Ask a widget's provider for a timeline and print it as JSON");
        cmd->add_option("KIND", kind, "Widget kind: " + kindList())->required();
        cmd->add_option("--family", family, "Widget family (default: the kind's first family)")->type_name("F");
        cmd->add_option("--request", request, "Which request: timeline, snapshot or placeholder")
            ->type_name("R")
            ->capture_default_str();
        cmd->add_flag("--preview", preview, "Ask as the widget gallery does");
    }

    int run(const platform::cli::GlobalOptions& global) const {
        const host::HostedWidget* widget = host::findWidget(kind);
        if (widget == nullptr) throw UsageError("unknown widget kind \"" + kind + "\" (known: " + kindList() + ")");
        platform::widgetkit::TimelineProviderContext context;
        context.isPreview = preview;
        context.family = widget->families.front();
        if (!family.empty()) {
            const auto parsed = platform::widgetkit::parseWidgetFamily(family);
            if (!parsed || !widget->supports(*parsed)) {
                throw UsageError("unknown family \"" + family + "\" for " + kind + " (offered: " + familyList(*widget) +
                                 ")");
            }
            context.family = *parsed;
        }
        const auto requestKind = platform::widgetkit::timelineRequestNames.parse(request);
        if (!requestKind) {
            throw UsageError("unknown request \"" + request + "\" (use timeline, snapshot or placeholder)");
        }

        const auto clock = global.clock();
        platform::store::SQLiteUserDefaults suite(platform::store::suiteFile(
            platform::store::storeDirectory(global.store), std::string(metronome::appGroupSuiteName)));
        const metronome::Services services{*clock, suite};
        platform::cli::printJson(host::timelineJson(*widget, services, *requestKind, context));
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"metronome-widgets: the widget host of the metronome's widgets", "metronome-widgets"};
    app.require_subcommand(1);
    platform::cli::GlobalOptions global;
    global.addTo(app);

    TimelineCommand timeline;
    timeline.addTo(app);

    return platform::cli::run(app, argc, argv, [&] {
        if (app.got_subcommand("timeline")) return timeline.run(global);
        return 2;
    });
}
