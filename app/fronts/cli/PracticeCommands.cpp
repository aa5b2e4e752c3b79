/*
 * Puts two command groups on the command line: one starts or stops a practice run in the store,
 * the other replaces the stored practice statistics. Each parses its own arguments first, then
 * opens the store, writes, checks the write and asks the widgets to reload, so a malformed
 * argument ends the command before the store is opened. The `parsed()` flags that CLI11 sets on
 * the subcommands choose which one runs, so `addTo` must come before parsing and `run` after it.
 */
#include "app/fronts/cli/PracticeCommands.h"

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "app/core/Practice.h"
#include "app/fronts/cli/AppStore.h"

namespace app {

using metronome::MetronomeWidgetStore;
using platform::cli::CommandError;
using platform::cli::GlobalOptions;
using platform::cli::UsageError;

namespace {

struct PracticeCommand {
    CLI::App* start = nullptr;
    CLI::App* stop = nullptr;
    std::string at;

    void addTo(CLI::App& app) {
        auto* practice = app.add_subcommand("practice", "Start or stop a practice run, as the app does");
        // Exactly one of `start` and `stop` must follow, which is why `run` can treat "not start"
        // as stop.
        practice->require_subcommand(1);
        start = practice->add_subcommand("start", "Store the run's start and a heartbeat (Unix seconds)");
        stop = practice->add_subcommand("stop", "Fold the run into the statistics by day and clear its time stamps");
        // Both subcommands write to the same `at`; they cannot clash, since only one of them is
        // accepted per call.
        for (auto* cmd : {start, stop}) cmd->add_option("--at", at, "When (default: now)")->type_name("TIME");
    }

    int run(const GlobalOptions& global) const {
        const auto clock = global.clock();
        const auto time = at.empty() ? clock->now() : platform::cli::parseTime(at, "--at");
        const auto calendars = global.calendars();
        auto suite = openSuite(global);
        if (start->parsed()) {
            requireWritten(startPracticeRun(*suite, time), *suite);
        } else {
            // Stopping needs the calendar as well as the time, because the run's seconds are
            // stored by day.
            const auto outcome =
                stopPracticeRun(*suite, time, metronome::PracticeWeekSummary::weekCalendar(calendars->current()));
            // The order matters: a failed write is reported first, then a problem with the run
            // ends the command before the reload, while a note goes to standard error and the
            // command still succeeds.
            requireWritten(outcome.written, *suite);
            if (outcome.problem) throw CommandError(*outcome.problem);
            if (outcome.note) std::cerr << "metronome-app: " << *outcome.note << '\n';
        }
        // The run and its heartbeat: the practice widget's totals, and whether the metronome is live.
        reloadWidgets(StoreChange::practiceRun);
        return 0;
    }
};

struct StatsCommand {
    CLI::App* cmd = nullptr;
    std::vector<std::string> pairs;
    bool clear = false;

    void addTo(CLI::App& app) {
        auto* stats = app.add_subcommand("stats", "The practice statistics");
        stats->require_subcommand(1);
        cmd = stats->add_subcommand("set", "Store exactly these days' practice seconds (all others are removed)");
        auto* days = cmd->add_option("DAY=SECONDS", pairs, "e.g. 2025-06-02=1800");
        cmd->add_flag("--clear", clear, "Store no days at all")->excludes(days);
    }

    int run(const GlobalOptions& global) const {
        // An empty list would wipe the statistics, so that has to be asked for with `--clear`,
        // which in turn excludes any pairs.
        if (pairs.empty() && !clear) throw UsageError("give at least one DAY=SECONDS, or --clear");
        metronome::PracticeStats stats;
        for (const auto& pair : pairs) {
            const auto equals = pair.find('=');
            // The first `=` splits the pair: in `2025-06-02=1800` it is at index 10, giving the
            // day `2025-06-02` and the text `1800`. Index 0 means the day is missing, as in
            // `=1800`.
            if (equals == std::string::npos || equals == 0) {
                throw UsageError("\"" + pair + "\" is not DAY=SECONDS");
            }
            const std::string day = pair.substr(0, equals);
            // The key the widget reads: a calendar day written YYYY-MM-DD.
            if (!isDayKey(day)) throw UsageError("\"" + day + "\" is not a day written YYYY-MM-DD");
            const std::int64_t seconds = platform::cli::parseInt64(pair.substr(equals + 1), day);
            if (seconds < 0) throw UsageError(day + ": seconds must not be negative");
            // A day given twice keeps the last value; the seconds are not added up.
            stats[day] = seconds;
        }
        auto suite = openSuite(global);
        // The whole set is written under one key, so days left out here disappear from the store.
        // `--clear` stores an encoded empty set and does not remove the key.
        requireWritten(
            suite->set(metronome::StoreKeys::practiceStats, MetronomeWidgetStore::encodePracticeStats(stats)), *suite);
        reloadWidgets(StoreChange::practiceStats);
        return 0;
    }
};

} // namespace

struct PracticeCommands::Commands {
    PracticeCommand practice;
    StatsCommand stats;
};

PracticeCommands::PracticeCommands() : commands_(std::make_unique<Commands>()) {}
PracticeCommands::~PracticeCommands() = default;

void PracticeCommands::addTo(CLI::App& app) {
    commands_->practice.addTo(app);
    commands_->stats.addTo(app);
}

std::optional<int> PracticeCommands::run(const GlobalOptions& global) const {
    const Commands& c = *commands_;
    if (c.practice.start->parsed() || c.practice.stop->parsed()) return c.practice.run(global);
    if (c.stats.cmd->parsed()) return c.stats.run(global);
    return std::nullopt;
}

} // namespace app
