/*
 * Carries out a tap on a laid-out widget and reports what it did as JSON. performTap finds the
 * action under the point and, if that holds an intent, builds it from the catalogue and runs it
 * through performIntent, which watches the store for writes that fail. The reloads asked for
 * meanwhile are read back from the widget center. Whether the app should run the intent too is a
 * separate question, answered by runsInApp without running anything.
 */
#include "host/core/TapHandling.h"

#include <algorithm>

#include "MetronomeWidgets/Intents/MetronomeIntentCatalogue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace host {

using platform::json::Json;

namespace {

// The app group as an intent sees it, noting each write that did not land: the intent fails
// soft, as on the phone, and the host says so.
class WatchedSuite final : public platform::store::UserDefaults {
public:
    explicit WatchedSuite(platform::store::UserDefaults& suite) : suite_(suite) {}

    std::optional<platform::store::Value> object(std::string_view key) override { return suite_.object(key); }
    bool set(std::string_view key, const platform::store::Value& value) override {
        // The outcome is passed on unchanged, so the intent sees what the suite itself answered.
        return noted(suite_.set(key, value));
    }
    bool remove(std::string_view key) override { return noted(suite_.remove(key)); }
    // The body writes through the suite's own Transaction, past `set` and `remove` here, so a
    // transaction is noted once, by its overall result.
    bool transaction(const std::function<void(Transaction&)>& body) override { return noted(suite_.transaction(body)); }
    std::vector<std::pair<std::string, platform::store::Value>> dictionaryRepresentation() override {
        return suite_.dictionaryRepresentation();
    }

    bool failed() const { return failed_; }

private:
    bool noted(bool landed) {
        // Once set, this stays set: a failed write followed by one that lands still counts as
        // failed.
        if (!landed) failed_ = true;
        return landed;
    }

    platform::store::UserDefaults& suite_;
    bool failed_ = false;
};

} // namespace

void performIntent(const metronome::MetronomeWidgetIntent& intent, const metronome::Services& services) {
    WatchedSuite watched(services.appGroup);
    // The same services, but for the watched suite in the app group's place. It lives only for
    // this call.
    intent.perform({services.clock, watched, services.notifyCenter, services.widgetCenter, services.mainActor,
                    services.calendars});
    // Asked only after the intent has finished, as it does not report a failed write itself.
    // Writes that did land are not undone by the throw.
    if (watched.failed()) {
        throw platform::foundation::Error::failed("cannot write the store: what the intent does was not stored");
    }
}

TapResult performTap(const platform::ui::FrameNode& tree, platform::ui::Point point,
                     const metronome::Services& services, const platform::widgetkit::RecordingWidgetCenter& center) {
    TapResult result;
    result.action = platform::ui::hitTest(tree, point);
    if (result.action && result.action->intent) {
        const auto intent = metronome::metronomeIntentCatalogue().make(*result.action->intent);
        // The center's list grows from tap to tap, so the count before the run marks where this
        // intent's reloads begin: with 3 kinds before and 5 after, the result gets those at index
        // 3 and 4.
        const std::size_t before = center.reloadedKinds().size();
        performIntent(*intent, services);
        auto kinds = center.reloadedKinds();
        // The min keeps the start within the list should it have become shorter: then no reloads
        // are reported.
        result.reloads.assign(kinds.begin() + static_cast<std::ptrdiff_t>(std::min(before, kinds.size())), kinds.end());
    }
    return result;
}

bool runsInApp(const platform::ui::IntentAction& intent) {
    const auto* entry = metronome::metronomeIntentCatalogue().find(intent.type);
    // An intent the catalogue does not know is answered with false here, not with an exception.
    if (entry == nullptr) return false;
    const auto& metadata = *entry->metadata;
    using platform::intents::Conformance;
    const auto& conforms = metadata.conformances;
    return metadata.openAppWhenRun ||
           std::find(conforms.begin(), conforms.end(), Conformance::audioPlaybackIntent) != conforms.end() ||
           std::find(conforms.begin(), conforms.end(), Conformance::liveActivityIntent) != conforms.end();
}

// "error" is present in two cases: the app did not take it, or took it without saving. When it was
// not taken, `unsaved` is not looked at.
void addHandOver(const AppHandOver& handed, Json& answer) {
    answer["handedToApp"] = handed.handed;
    if (!handed.handed) {
        answer["error"] = handed.error;
    } else if (handed.unsaved) {
        answer["error"] = "the app took it but could not save it: " + *handed.unsaved;
    }
}

Json tapJson(const TapResult& result) {
    Json out = Json::object();
    if (!result.action) {
        out["action"] = nullptr;
        return out;
    }
    const auto& action = *result.action;
    out["action"] = std::string(platform::ui::tapActionNames.name(action.kind));
    if (action.intent) {
        out["intent"] = action.intent->type;
        out["parameters"] = platform::intents::parametersJson(action.intent->parameters);
        // Tests whether there is a state, not what it is: a toggle switched off still gets "isOn":
        // false.
        if (action.toggledOn) out["isOn"] = *action.toggledOn;
        // Written for any intent, as an empty array when it asked for no reload.
        Json reloads = Json::array();
        for (const auto& kind : result.reloads) reloads.push_back(kind);
        out["reloads"] = std::move(reloads);
    }
    if (action.url) out["url"] = action.url->absoluteString();
    return out;
}

} // namespace host
