// metronome-app: a stand-in for the metronome app. It writes the app-group store exactly as the
// app would, and gives raw typed access to any key so that odd values can be planted. Each group
// of commands has its own file; this one puts them on one command line, in the order its help
// lists them.

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/SharedState/Services.h"
#include "app/fronts/cli/ActivityCommands.h"
#include "app/fronts/cli/ForegroundCommands.h"
#include "app/fronts/cli/ListenCommands.h"
#include "app/fronts/cli/PracticeCommands.h"
#include "app/fronts/cli/SnapshotCommands.h"
#include "app/fronts/cli/StoreCommands.h"
#include "platform/cli/CommandLine.h"
#include "platform/foundation/Trace.h"

int main(int argc, char** argv) {
    platform::foundation::trace("started");
    CLI::App app{"metronome-app: a stand-in for the metronome app, writing the shared app-group store",
                 "metronome-app"};
    app.require_subcommand(1);
    platform::cli::GlobalOptions global(metronome::appGroupLocation());
    global.addTo(app);

    app::SnapshotCommands snapshot;
    snapshot.addTo(app);
    app::StoreCommands store;
    store.addTo(app);
    app::PracticeCommands practice;
    practice.addTo(app);
    app::ListenCommands listen;
    listen.addTo(app);
    app::ActivityCommands activity;
    activity.addTo(app);
    app::ForegroundCommands foreground;
    foreground.addTo(app);

    return platform::cli::run(app, argc, argv, [&] {
        global.requireStoreFolder();
        if (const auto code = snapshot.run(global)) return *code;
        if (const auto code = store.run(global)) return *code;
        if (const auto code = practice.run(global)) return *code;
        if (const auto code = listen.run(global)) return *code;
        if (const auto code = activity.run(global)) return *code;
        if (const auto code = foreground.run(global)) return *code;
        return platform::cli::usageExitCode;
    });
}
