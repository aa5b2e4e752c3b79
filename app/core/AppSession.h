#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "app/core/OpenedScreen.h"
#include "app/core/WidgetReloads.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/runloop/ThreadAffinity.h"
#include "platform/store/UserDefaults.h"

namespace app {

// The app in the foreground, as the widgets see it: it holds the metronome's state, publishes
// the snapshot whenever it changes, keeps the practice run and its heartbeat while playing,
// drives its Live Activity, and carries out what the widgets leave for it. It reports what it
// does as JSON lines and asks the host to reload what a change affects. Single-threaded.
class AppSession {
public:
    struct Settings {
        // While playing, the heartbeat is written this often.
        double heartbeatInterval = 30;
        // The activity goes stale this long after each heartbeat, unless the next one comes.
        double staleAfterHeartbeat = 45;
        // A monotonic clock in seconds, set in real time: a wall clock that steps (a machine that
        // slept, a time set anew) is noticed against it, and a practice run counts only the time
        // the app ran. Absent (virtual time): the wall clock is the only clock.
        std::function<double()> steadySeconds;
    };
    struct Hooks {
        // A line of what the app did.
        std::function<void(const platform::json::Json&)> report;
        // Asks the host to reload a kind's timelines.
        std::function<void(std::string_view kind)> reload;
        // An activity changed (its id).
        std::function<void(const std::string& id)> activityChanged;
        // A request the app ignores, said to the person running it.
        std::function<void(const std::string& message)> warn;
        // A new identifier (activities, their sessions); random when not given.
        std::function<metronome::UUID()> newID;
    };

    AppSession(platform::store::UserDefaults& suite, platform::activitykit::ActivityStore& activities,
               const platform::foundation::Clock& clock, const platform::foundation::CalendarSource& calendars,
               Settings settings, Hooks hooks);

    // Reads the stored state (the sample's where none is stored), publishes it, and takes what the
    // widgets left.
    void start();
    // The app goes away: playing stops (the run folded in) and its activity ends. False when a
    // practice run could still not be written (it was said).
    [[nodiscard]] bool quit();

    void play();
    void stop();
    void setTempo(std::int64_t bpm);
    // Plays (or only applies) a preset of the snapshot; false when there is no such preset. That is
    // said in its own line already, so a caller may let the answer go.
    bool preset(const metronome::UUID& id, bool play);
    // Opens a link: what the app shows, and a preset link applies its preset.
    void open(const std::string& url);
    // The Live Activity's button: pauses or resumes.
    void toggleFromActivity();
    // What became of an intent the app performed.
    struct PerformedIntent {
        // What the app could not write while performing it (as it said it), if anything: it is
        // kept and written later, but the widgets do not show it yet.
        std::optional<std::string> unsaved;
    };
    // The app's own version of an intent the system runs in its process: `type` and its
    // parameters as JSON ({"presetID", "subplace"}). Absent for an intent the app does not perform.
    [[nodiscard]] std::optional<PerformedIntent> performIntent(const std::string& type,
                                                               const platform::json::Json& parameters);
    // The tempo-change notification: the widget stored a new tempo.
    void tempoChanged();
    // Takes the pending action the widgets left, if any, and carries it out. One the store does not
    // let go of is carried out all the same, said to stay, and never carried out again.
    void takePendingAction();

    // The store takes writes again after some failed: said once.
    void storeWritable();

    // The next heartbeat, while playing.
    std::optional<platform::foundation::Date> nextDue() const;
    // Writes the heartbeats due up to `moment`, each at its own moment; after the wall clock
    // stepped (a machine that slept, a time set anew) one heartbeat at `moment` instead.
    void runUntil(platform::foundation::Date moment);

    const metronome::MetronomeWidgetSnapshot& snapshot() const { return snapshot_; }

private:
    // What the app did, a line for the report hook: {"at", "did": what}, then the details' members.
    void report(std::string what);
    void report(std::string what, platform::json::Json details);
    // Writes the snapshot; false when the store did not take it (it is written again at the next
    // heartbeat and at quit).
    [[nodiscard]] bool publish();
    // Asks the host to reload the kinds that read what `change` changed.
    void reloadWidgets(StoreChange change);
    void heartbeat(platform::foundation::Date at);
    // Compares the wall clock with the monotonic one since the last look; a step moves the
    // practice run's start by as much (stored too), so that it counts the time the app ran.
    // True when it stepped.
    bool noticeClockStep(platform::foundation::Date now);
    // Writes what the store did not take when it happened: a stopped run to fold.
    // True when nothing is left unwritten.
    [[nodiscard]] bool settlePractice();
    // The playing run's start and last heartbeat as the app keeps them, after a stopped run kept
    // from before (whose start they must not write over); false when they are kept for later.
    [[nodiscard]] bool writeRunStamps();
    // After a write that landed: a stopped run kept whole, then the playing run's stamps.
    void writeWhatWasKept();
    metronome::ContentState activityState();
    void driveActivity(bool starting);
    void adoptActivities();
    metronome::UUID newID();
    platform::foundation::Calendar calendar() const;

    platform::store::UserDefaults& suite_;
    platform::activitykit::ActivityStore& activities_;
    const platform::foundation::Clock& clock_;
    const platform::foundation::CalendarSource& calendars_;
    Settings settings_;
    Hooks hooks_;
    metronome::MetronomeWidgetSnapshot snapshot_;
    std::optional<platform::foundation::Date> runStart_;
    std::optional<platform::foundation::Date> lastHeartbeat_;
    // The playing run's start or last heartbeat is not in the store yet (its write failed).
    bool stampsUnwritten_ = false;
    // The last snapshot is not in the store (its write failed): the widgets show an older one.
    bool snapshotUnwritten_ = false;
    // Stopped runs the store did not take: kept, and folded in at the next write that lands.
    struct UnwrittenRun {
        platform::foundation::Date start, end;
    };
    std::vector<UnwrittenRun> unwrittenRuns_;
    // The wall clock and the monotonic one at the last look.
    std::optional<std::pair<platform::foundation::Date, double>> lastLook_;
    std::optional<std::string> activityID_;
    // The pending action carried out while the store would not let go of it, as stored.
    std::optional<platform::store::Value> carriedOut_;
    // The first write failure said since this was last cleared.
    std::optional<std::string> saidError_;
    // Used on its loop's thread only.
    platform::runloop::ThreadAffinity affinity_;
};

} // namespace app
