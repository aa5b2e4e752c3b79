// metronome-widgets: the widget host. It plays the system's part: asks the extension's
// providers for timelines, runs its intents and builds its links, and prints what comes back.
// Each group of commands has its own file; this one puts them on one command line.

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/SharedState/Services.h"
#include "host/fronts/cli/DrawingCommands.h"
#include "host/fronts/cli/ExtensionCommands.h"
#include "host/fronts/cli/LiveCommands.h"
#include "host/fronts/cli/ToolCommands.h"
#include "platform/cli/CommandLine.h"
#include "platform/foundation/Trace.h"

int main(int argc, char** argv) {
    platform::foundation::trace("main");
    CLI::App app{"metronome-widgets: the widget host of the metronome's widgets", "metronome-widgets"};
    app.require_subcommand(1);
    platform::cli::GlobalOptions global(metronome::appGroupLocation());
    global.addTo(app);

    // Only the groups whose commands the arguments name go on the command line, or every group
    // when none is named (the program's help, a mistyped command): a cold command spends no time
    // setting up the options of commands it does not run. A value that happens to spell another
    // group's command only adds that group.
    const auto named = [&](std::initializer_list<std::string_view> commands) {
        for (int i = 1; i < argc; ++i) {
            if (std::find(commands.begin(), commands.end(), std::string_view(argv[i])) != commands.end()) return true;
        }
        return false;
    };
    bool withExtension = named({"timeline", "widgets", "intents", "intent", "link"});
    bool withDrawing = named({"render", "tap", "accessibility", "activity"});
    bool withTools = named({"gallery", "snapshot", "check"});
    bool withLive = named({"run", "serve"});
    if (!withExtension && !withDrawing && !withTools && !withLive) {
        withExtension = withDrawing = withTools = withLive = true;
    }

    host::ExtensionCommands extension;
    if (withExtension) extension.addTo(app, global);
    host::DrawingCommands drawing;
    if (withDrawing) drawing.addTo(app);
    host::ToolCommands tools;
    if (withTools) tools.addTo(app);
    host::LiveCommands live;
    if (withLive) live.addTo(app);

    return platform::cli::run(app, argc, argv, [&] {
        global.requireStoreFolder();
        if (const auto code = withExtension ? extension.run(global) : std::nullopt) return *code;
        if (const auto code = withDrawing ? drawing.run(global) : std::nullopt) return *code;
        if (const auto code = withTools ? tools.run(global) : std::nullopt) return *code;
        if (const auto code = withLive ? live.run(global) : std::nullopt) return *code;
        return platform::cli::usageExitCode;
    });
}
