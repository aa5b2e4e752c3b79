// metronome-widgets: the widget host. It plays the system's part: asks the extension's
// providers for timelines, runs its intents and builds its links, and prints what comes back.
// Each group of commands has its own file; this one puts them on one command line.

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

    host::ExtensionCommands extension;
    extension.addTo(app, global);
    host::DrawingCommands drawing;
    drawing.addTo(app);
    host::ToolCommands tools;
    tools.addTo(app);
    host::LiveCommands live;
    live.addTo(app);

    return platform::cli::run(app, argc, argv, [&] {
        global.requireStoreFolder();
        if (const auto code = extension.run(global)) return *code;
        if (const auto code = drawing.run(global)) return *code;
        if (const auto code = tools.run(global)) return *code;
        if (const auto code = live.run(global)) return *code;
        return platform::cli::usageExitCode;
    });
}
