#include "app/core/AppSession.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "app/core/ActivityContent.h"
#include "app/core/Practice.h"
#include "app/core/WidgetReloads.h"
#include "platform/foundation/Json.h"

namespace app {

using platform::foundation::Date;
using platform::json::Json;
namespace StoreKeys = metronome::StoreKeys;

AppSession::AppSession(platform::store::UserDefaults& suite, platform::activitykit::ActivityStore& activities,
                       const platform::foundation::Clock& clock, const platform::foundation::CalendarSource& calendars,
                       Settings settings, Hooks hooks)
    : suite_(suite), activities_(activities), clock_(clock), calendars_(calendars), settings_(std::move(settings)),
      hooks_(std::move(hooks)) {}

platform::foundation::Calendar AppSession::calendar() const {
    return metronome::PracticeWeekSummary::weekCalendar(calendars_.current());
}

void AppSession::report(std::string what) {
    report(std::move(what), Json::object());
}

void AppSession::report(std::string what, Json details) {
    if (const auto error = details.find("error"); error != details.end() && error->is_string() && !saidError_) {
        saidError_ = error->get<std::string>();
    }
    Json line = Json::object({{"at", clock_.now().isoString()}, {"did", std::move(what)}});
    for (auto& [key, value] : details.items()) line[key] = value;
    if (hooks_.report) hooks_.report(line);
}

namespace {

constexpr const char* snapshotNotWritten = "cannot write the store: the widgets show the last state written";
constexpr const char* runKept = "cannot write the store: the practice run is kept and written later";

} // namespace

bool AppSession::publish() {
    affinity_.check();
    snapshot_.updatedAt = clock_.now();
    snapshotUnwritten_ = !metronome::MetronomeWidgetStore(suite_).writeSnapshot(snapshot_);
    // The store takes writes again: what it did not take before goes in with this one.
    if (!snapshotUnwritten_) writeWhatWasKept();
    return !snapshotUnwritten_;
}

void AppSession::writeWhatWasKept() {
    if (!settlePractice()) return;
    if (stampsUnwritten_ && runStart_ && writeRunStamps()) {
        report("practiceWritten", Json::object({{"runStart", runStart_->timeIntervalSince1970()}}));
    }
}

bool AppSession::writeRunStamps() {
    if (!runStart_) return true;
    stampsUnwritten_ =
        !settlePractice() || !writePracticeStamps(suite_, *runStart_, lastHeartbeat_.value_or(*runStart_));
    return !stampsUnwritten_;
}

void AppSession::reloadWidgets(StoreChange change) {
    if (!hooks_.reload) return;
    for (const auto kind : kindsToReload(change)) hooks_.reload(kind);
}

void AppSession::start() {
    affinity_.check();
    const metronome::MetronomeWidgetStore store(suite_);
    snapshot_ = store.readSnapshot().value_or(metronome::MetronomeWidgetSnapshot::sample(clock_));
    // A run the app left when it was killed ends where its heartbeats stopped.
    if (const auto leftover = store.readTimeStamp(StoreKeys::practiceLiveStartedAt)) {
        const Date end =
            std::max(store.readTimeStamp(StoreKeys::practiceLiveHeartbeatAt).value_or(*leftover), *leftover);
        const auto outcome = stopPracticeRun(suite_, end, calendar());
        if (outcome.problem) {
            report("stop", Json::object({{"problem", *outcome.problem}}));
        } else if (!outcome.written) {
            // Kept whole, and folded in at the next write that lands: before a new run's start is
            // written over its own.
            unwrittenRuns_.push_back(UnwrittenRun{*leftover, end});
            report("stop", Json::object({{"error", runKept}}));
        }
        reloadWidgets(StoreChange::practiceRun);
    }
    snapshot_.isPlaying = false;
    snapshot_.playbackEndsAt.reset();
    const bool published = publish();
    adoptActivities();
    Json details = Json::object({{"bpm", snapshot_.bpm}, {"presets", snapshot_.presets.size()}});
    if (!published) details["error"] = snapshotNotWritten;
    report("start", details);
    takePendingAction();
}

bool AppSession::quit() {
    affinity_.check();
    stop();
    const bool practiceSettled = settlePractice();
    const bool settled = practiceSettled && (!snapshotUnwritten_ || publish());
    if (!settled) {
        report("quit",
               Json::object({{"error", practiceSettled ? snapshotNotWritten
                                                       : "cannot write the store: the last practice run is lost"}}));
    }
    if (activityID_) {
        const auto outcome =
            activities_.end(*activityID_, Json(activityState()),
                            clock_.now() + platform::activitykit::ActivityStore::defaultDismissal, clock_.now());
        if (outcome == platform::activitykit::ActivityStore::Outcome::done) {
            report("activity", Json::object({{"change", "ended"}, {"id", *activityID_}}));
            if (hooks_.activityChanged) hooks_.activityChanged(*activityID_);
        }
        activityID_.reset();
    }
    if (settled) report("quit");
    return settled;
}

void AppSession::play() {
    affinity_.check();
    if (snapshot_.isPlaying) return;
    const Date now = clock_.now();
    noticeClockStep(now);
    snapshot_.isPlaying = true;
    const bool published = publish();
    runStart_ = now;
    lastHeartbeat_ = now;
    const bool stamped = writeRunStamps();
    driveActivity(true);
    reloadWidgets(StoreChange::practiceRun);
    Json details = Json::object({{"bpm", snapshot_.bpm}});
    if (!stamped) {
        details["error"] = runKept;
    } else if (!published) {
        details["error"] = snapshotNotWritten;
    }
    report("play", details);
}

void AppSession::stop() {
    affinity_.check();
    if (!snapshot_.isPlaying) return;
    const Date now = clock_.now();
    noticeClockStep(now);
    snapshot_.isPlaying = false;
    const bool published = publish();
    const double practised = runStart_ ? now.timeIntervalSince(*runStart_) : 0;
    Json details = Json::object({{"practisedSeconds", std::floor(practised)}});
    // From the start the app keeps: the store may not hold it (its write failed, or the file was
    // replaced or removed under the run).
    const auto outcome = runStart_ ? stopPracticeRun(suite_, now, calendar(), runStart_) : StopOutcome{};
    if (!outcome.written && !outcome.problem && runStart_) {
        // Kept whole, and folded in at the next write that lands (at the latest at quit).
        unwrittenRuns_.push_back(UnwrittenRun{*runStart_, now});
        details["error"] = runKept;
    }
    runStart_.reset();
    stampsUnwritten_ = false;
    lastHeartbeat_.reset();
    driveActivity(false);
    reloadWidgets(StoreChange::practiceRun);
    if (outcome.problem) details["problem"] = *outcome.problem;
    if (!published && !details.contains("error")) details["error"] = snapshotNotWritten;
    report("stop", details);
}

void AppSession::setTempo(std::int64_t bpm) {
    affinity_.check();
    snapshot_.bpm = std::clamp(bpm, metronome::minimumTempo, metronome::maximumTempo);
    const bool published = publish();
    driveActivity(false);
    reloadWidgets(StoreChange::snapshot);
    Json details = Json::object({{"bpm", snapshot_.bpm}});
    if (!published) details["error"] = snapshotNotWritten;
    report("tempo", details);
}

bool AppSession::preset(const metronome::UUID& id, bool playIt) {
    affinity_.check();
    const auto it =
        std::find_if(snapshot_.presets.begin(), snapshot_.presets.end(), [&](const auto& p) { return p.id == id; });
    if (it == snapshot_.presets.end()) {
        report("preset", Json::object({{"id", id.uuidString()}, {"problem", "no such preset"}}));
        return false;
    }
    snapshot_.bpm = it->bpm;
    snapshot_.timeSignatureTop = it->timeSignatureTop;
    snapshot_.timeSignatureBottom = it->timeSignatureBottom;
    snapshot_.activePresetID = id;
    Json details = Json::object({{"id", id.uuidString()}, {"name", it->displayName}, {"bpm", it->bpm}});
    if (!publish()) details["error"] = snapshotNotWritten;
    report("preset", details);
    if (playIt && !snapshot_.isPlaying) {
        play();
    } else {
        driveActivity(false);
        reloadWidgets(StoreChange::snapshot);
    }
    return true;
}

void AppSession::open(const std::string& url) {
    affinity_.check();
    const OpenedScreen opened = openedScreen(url);
    Json details = Json::object({{"url", url}, {"screen", opened.screen}});
    if (opened.subplace) details["subplace"] = *opened.subplace;
    if (opened.preset) details["preset"] = opened.preset->uuidString();
    report("open", details);
    // A preset the app does not have is said in its own line.
    if (opened.preset) preset(*opened.preset, false);
}

void AppSession::toggleFromActivity() {
    affinity_.check();
    report("toggle", Json::object({{"from", "liveActivity"}, {"playing", !snapshot_.isPlaying}}));
    if (snapshot_.isPlaying) {
        stop();
    } else {
        play();
    }
}

std::optional<AppSession::PerformedIntent> AppSession::performIntent(const std::string& type, const Json& parameters) {
    affinity_.check();
    saidError_.reset();
    const auto text = [&](const char* name) {
        const auto it = parameters.is_object() ? parameters.find(name) : parameters.end();
        return it != parameters.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    Json details = Json::object({{"intent", type}});
    if (!text("subplace").empty()) details["subplace"] = text("subplace");
    if (type == "ToggleMetronomeLiveActivityIntent") {
        toggleFromActivity();
    } else if (type == "TogglePlaybackMetronomeWidgetIntent") {
        report("intent", details);
        if (snapshot_.isPlaying) {
            stop();
        } else {
            play();
        }
    } else if (type == "StopMetronomeWidgetIntent") {
        report("intent", details);
        stop();
    } else if (type == "TogglePresetPlaybackMetronomeWidgetIntent") {
        details["presetID"] = text("presetID");
        report("intent", details);
        const auto id = metronome::UUID::parse(text("presetID"));
        const bool known = id && std::any_of(snapshot_.presets.begin(), snapshot_.presets.end(),
                                             [&](const auto& p) { return p.id == *id; });
        if (!known) {
            // The widget then shows the app's true state at its reload.
            if (hooks_.warn) hooks_.warn("no preset \"" + text("presetID") + "\": the preset toggle is ignored");
        } else if (snapshot_.isPlayingPreset(*id)) {
            stop();
        } else {
            preset(*id, true);
        }
    } else if (type == "PlayPresetMetronomeWidgetIntent" || type == "PracticeMetronomeWidgetIntent" ||
               type == "PlayPresetMetronomeWidgetOpenAppIntent" || type == "PracticeMetronomeWidgetOpenAppIntent" ||
               type == "OpenPresetsMetronomeWidgetIntent") {
        // The extension's version left its request in the store: the app takes it now.
        report("intent", details);
        takePendingAction();
    } else {
        return std::nullopt;
    }
    return PerformedIntent{saidError_};
}

void AppSession::tempoChanged() {
    affinity_.check();
    const auto stored = metronome::MetronomeWidgetStore(suite_).readSnapshot();
    if (!stored || stored->bpm == snapshot_.bpm) return;
    // A state of the app's own the store did not take yet stands against an older one stored.
    if (snapshotUnwritten_ && !(stored->updatedAt > snapshot_.updatedAt)) return;
    snapshot_.bpm = stored->bpm;
    driveActivity(false);
    report("tempo", Json::object({{"bpm", snapshot_.bpm}, {"from", "widget"}}));
}

void AppSession::takePendingAction() {
    affinity_.check();
    std::optional<platform::store::Value> action, subplace;
    // Read and removed together, so an action recorded meanwhile is never lost.
    const bool removed = suite_.transaction([&](platform::store::UserDefaults::Transaction& t) {
        action = t.object(StoreKeys::pendingAction);
        subplace = t.object(StoreKeys::pendingActionSubplace);
        if (action) {
            t.remove(StoreKeys::pendingAction);
            t.remove(StoreKeys::pendingActionSubplace);
        }
    });
    if (!action) {
        if (removed) carriedOut_.reset();
        return;
    }
    // One the store would not let go of was carried out when first found: found again, it is not
    // carried out again (a metronome stopped meanwhile would play again at every take).
    const bool again = carriedOut_ == action;
    if (removed) {
        carriedOut_.reset();
    } else {
        carriedOut_ = action;
    }
    if (again) return;
    const auto* bytes = std::get_if<platform::store::Data>(&*action);
    std::optional<metronome::MetronomeWidgetPendingAction> decoded;
    if (bytes != nullptr) {
        decoded = platform::json::decodeIfValid<metronome::MetronomeWidgetPendingAction>(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    Json details = Json::object();
    if (const auto* text = subplace ? std::get_if<std::string>(&*subplace) : nullptr) details["subplace"] = *text;
    // Read but not removed: carried out now all the same, once.
    if (!removed) details["error"] = "cannot write the store: the pending action stays in it, carried out once";
    if (!decoded) {
        details["problem"] = "the pending action does not decode";
        report("pending", details);
        return;
    }
    details["action"] = Json(*decoded);
    report("pending", details);
    using Case = metronome::MetronomeWidgetPendingAction::Case;
    switch (decoded->kind()) {
    case Case::practice: play(); break;
    // A preset the app does not have is said in its own line.
    case Case::playPreset: preset(*decoded->presetID(), true); break;
    case Case::applyPreset: preset(*decoded->presetID(), false); break;
    case Case::openPresets: report("open", Json::object({{"screen", "presets"}})); break;
    }
}

void AppSession::storeWritable() {
    affinity_.check();
    report("storeWritable");
}

std::optional<Date> AppSession::nextDue() const {
    affinity_.check();
    if (!snapshot_.isPlaying || !lastHeartbeat_) return std::nullopt;
    return *lastHeartbeat_ + settings_.heartbeatInterval;
}

void AppSession::runUntil(Date moment) {
    affinity_.check();
    if (noticeClockStep(moment) && nextDue()) {
        // After a step either way, one heartbeat now: forward, the ones it skipped would say
        // nothing; backward, the last one stands in the future and the next would come late.
        heartbeat(moment);
        return;
    }
    while (const auto due = nextDue()) {
        if (*due > moment) break;
        heartbeat(*due);
    }
}

bool AppSession::noticeClockStep(Date now) {
    if (!settings_.steadySeconds) return false;
    bool stepped = false;
    const double steady = settings_.steadySeconds();
    if (lastLook_ && snapshot_.isPlaying && runStart_) {
        const double step = now.timeIntervalSince(lastLook_->first) - (steady - lastLook_->second);
        // Below this, the two clocks merely read at slightly different moments.
        constexpr double noticeable = 2;
        if (std::isfinite(step) && std::fabs(step) >= noticeable) {
            runStart_ = runStart_->addingTimeInterval(step);
            Json details = Json::object({{"seconds", std::round(step)}});
            // Kept for later when the store does not take it.
            if (!writeRunStamps()) details["error"] = runKept;
            report("clockStepped", details);
            stepped = true;
        }
    }
    lastLook_ = {now, steady};
    return stepped;
}

bool AppSession::settlePractice() {
    while (!unwrittenRuns_.empty()) {
        const UnwrittenRun run = unwrittenRuns_.front();
        const auto outcome = stopPracticeRun(suite_, run.end, calendar(), run.start);
        if (!outcome.written && !outcome.problem) return false;
        report("practiceWritten",
               Json::object({{"practisedSeconds", std::floor(run.end.timeIntervalSince(run.start))}}));
        unwrittenRuns_.erase(unwrittenRuns_.begin());
        // Folding it cleared the stamps, the playing run's among them.
        if (runStart_) stampsUnwritten_ = true;
        reloadWidgets(StoreChange::practiceRun);
    }
    return true;
}

void AppSession::heartbeat(Date at) {
    // What the store did not take before goes in now, if it takes writes again.
    if (snapshotUnwritten_ && publish()) reloadWidgets(StoreChange::snapshot);
    writeWhatWasKept();
    lastHeartbeat_ = at;
    // With the run's start: the store may be another than the one the run started on (a backup
    // put in its place).
    const bool written = writeRunStamps();
    driveActivity(false);
    Json details = Json::object();
    if (!written) details["error"] = "cannot write the store: the heartbeat is kept and written later";
    report("heartbeat", details);
    // Something the widgets left meanwhile is taken at the latest now.
    takePendingAction();
}

metronome::ContentState AppSession::activityState() {
    const auto stats = metronome::MetronomeWidgetStore(suite_).readPracticeStats();
    const Date now = clock_.now();
    return activityContent(snapshot_,
                           practisedToday(stats, snapshot_.isPlaying ? runStart_ : std::nullopt, now, calendar()), now);
}

metronome::UUID AppSession::newID() {
    return hooks_.newID ? hooks_.newID() : metronome::UUID::random();
}

void AppSession::adoptActivities() {
    // As an app's launch finds the activities it started before: it drives on the newest live one
    // and ends the others, each as it last was.
    const Date now = clock_.now();
    std::optional<std::string> newest;
    std::vector<std::string> others;
    for (const auto& record : activities_.activities(now)) {
        if (platform::activitykit::phase(record, now) == platform::activitykit::ActivityPhase::ended) continue;
        if (newest) others.push_back(*newest);
        newest = record.id;
    }
    for (const auto& id : others) {
        if (activities_.end(id, std::nullopt, now + platform::activitykit::ActivityStore::defaultDismissal, now) ==
            platform::activitykit::ActivityStore::Outcome::done) {
            report("activity", Json::object({{"change", "ended"}, {"id", id}}));
            if (hooks_.activityChanged) hooks_.activityChanged(id);
        }
    }
    if (!newest) return;
    activityID_ = newest;
    report("activity", Json::object({{"change", "adopted"}, {"id", *newest}}));
    driveActivity(false);
}

void AppSession::driveActivity(bool starting) {
    const Date now = clock_.now();
    const auto state = Json(activityState());
    const std::optional<Date> staleDate = snapshot_.isPlaying && lastHeartbeat_
                                              ? std::optional(*lastHeartbeat_ + settings_.staleAfterHeartbeat)
                                              : std::nullopt;
    if (activityID_) {
        const auto outcome = activities_.update(*activityID_, state, staleDate, now);
        if (outcome == platform::activitykit::ActivityStore::Outcome::done) {
            if (hooks_.activityChanged) hooks_.activityChanged(*activityID_);
            return;
        }
        // Ended or dismissed meanwhile (the system ends one eight hours after it started): said,
        // and a new one comes with the next start. A write that failed keeps it for the next.
        if (outcome == platform::activitykit::ActivityStore::Outcome::failed) return;
        report("activity", Json::object({{"change", "gone"},
                                         {"id", *activityID_},
                                         {"problem", outcome == platform::activitykit::ActivityStore::Outcome::ended
                                                         ? "the system ended it"
                                                         : "the system no longer keeps it"}}));
        activityID_.reset();
    }
    if (!starting) return;
    const auto record = activities_.start(Json(metronome::MetronomeActivityAttributes{newID().uuidString()}), state,
                                          staleDate, now, newID().uuidString());
    if (!record) {
        report("activity", Json::object({{"problem", "the system's activities cannot be written"}}));
        return;
    }
    activityID_ = record->id;
    report("activity", Json::object({{"change", "started"}, {"id", record->id}}));
    if (hooks_.activityChanged) hooks_.activityChanged(record->id);
}

} // namespace app
