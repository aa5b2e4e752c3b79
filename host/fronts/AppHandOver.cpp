#include "host/fronts/AppHandOver.h"

#include <chrono>

#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "platform/foundation/Json.h"

namespace host {

namespace {

// What the bus said, in the words of someone tapping a widget.
AppHandOver outcomeOf(const platform::notify::SessionBus::CallOutcome& call) {
    using Bus = platform::notify::SessionBus;
    if (call.answered) return {true, {}};
    const std::string& name = call.errorName;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
        return {false, "no app runs, and the session bus has no service to start one"};
    }
    if (name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0) {
        return {false, "the session bus could not start the app: " + call.errorMessage};
    }
    if (name == Bus::noReplyError || name == "org.freedesktop.DBus.Error.Timeout") {
        return {false, "the app did not answer within " + std::to_string(appPatience.count()) + " ms"};
    }
    if (name == Bus::noBusError) return {false, "the session bus does not answer"};
    if (name == Bus::refusedError) return {false, "the app refused it: " + call.errorMessage};
    return {false, call.errorMessage.empty() ? name : call.errorMessage};
}

AppHandOver callApp(platform::notify::SessionBus* bus, const char* member, const std::string& argument) {
    if (bus == nullptr) return {false, "no session bus"};
    return outcomeOf(bus->call(metronome::appBus::name, metronome::appBus::objectPath, metronome::appBus::interface,
                               member, argument, appPatience));
}

// What is sent with an intent: its type, its parameters, the store it ran on, where the system keeps
// the activities (an app the bus starts for it has the bus's environment, not the host's), and the
// moment by which the app must take it up: the machine's monotonic clock, which every process of
// it reads alike, a little before the host stops waiting, so that a call the host has given up on
// (the app was stopped, or slow to start) is never performed later.
std::string intentRequest(const platform::ui::IntentAction& intent, const std::filesystem::path& store) {
    constexpr auto margin = std::chrono::milliseconds(100);
    const double answerBy =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch() + appPatience - margin)
            .count();
    return platform::json::serialize(platform::json::Json::object(
        {{"intent", intent.type},
         {"parameters", platform::intents::parametersJson(intent.parameters)},
         {"store", std::filesystem::absolute(store).lexically_normal().string()},
         {"activities", std::filesystem::absolute(metronome::activityStoreFile()).lexically_normal().string()},
         {"answerBy", answerBy}}));
}

} // namespace

AppHandOver handIntentToApp(platform::notify::SessionBus* bus, const platform::ui::IntentAction& intent,
                            const std::filesystem::path& store) {
    return callApp(bus, metronome::appBus::performIntent, intentRequest(intent, store));
}

void handIntentToAppLater(platform::notify::SessionBus* bus, const platform::ui::IntentAction& intent,
                          const std::filesystem::path& store, const std::function<void(AppHandOver)>& done) {
    if (bus == nullptr) {
        done({false, "no session bus"});
        return;
    }
    const bool sent =
        bus->callAsync(metronome::appBus::name, metronome::appBus::objectPath, metronome::appBus::interface,
                       metronome::appBus::performIntent, intentRequest(intent, store), appPatience,
                       [done](const platform::notify::SessionBus::CallOutcome& outcome) { done(outcomeOf(outcome)); });
    if (!sent) done({false, "the session bus does not answer"});
}

AppHandOver handURLToApp(platform::notify::SessionBus* bus, const std::string& url) {
    return callApp(bus, metronome::appBus::openURL, url);
}

void handURLToAppLater(platform::notify::SessionBus* bus, const std::string& url) {
    if (bus == nullptr) return;
    bus->callAsync(metronome::appBus::name, metronome::appBus::objectPath, metronome::appBus::interface,
                   metronome::appBus::openURL, url, appPatience,
                   [](const platform::notify::SessionBus::CallOutcome&) {});
}

} // namespace host
