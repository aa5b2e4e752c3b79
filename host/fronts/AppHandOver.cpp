#include "host/fronts/AppHandOver.h"

#include <chrono>

#include "MetronomeWidgets/SharedState/SystemChannels.h"
#include "platform/foundation/Json.h"

namespace host {

namespace {

AppHandOver notHanded(std::string why) {
    return {false, std::move(why), std::nullopt};
}

// What an app's answer says it could not save: {"saved": false, "error": …}. An answer that
// carries nothing (an older app's) says nothing of it.
std::optional<std::string> unsavedIn(const std::optional<std::string>& reply) {
    if (!reply) return std::nullopt;
    try {
        const auto answer = platform::json::parse(*reply);
        if (!answer.is_object() || answer.value("saved", true) != false) return std::nullopt;
        const auto error = answer.find("error");
        return error != answer.end() && error->is_string() ? error->get<std::string>()
                                                           : std::string("the app did not say why");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What the bus said, in the words of someone tapping a widget.
AppHandOver outcomeOf(const platform::notify::SessionBus::CallOutcome& call) {
    using Bus = platform::notify::SessionBus;
    if (call.answered) return {true, {}, unsavedIn(call.reply)};
    const std::string& name = call.errorName;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
        return notHanded("no app runs, and the session bus has no service to start one");
    }
    if (name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0) {
        return notHanded("the session bus could not start the app: " + call.errorMessage);
    }
    if (name == Bus::noReplyError || name == "org.freedesktop.DBus.Error.Timeout") {
        return notHanded("the app did not answer within " + std::to_string(appPatience.count()) + " ms");
    }
    if (name == Bus::noBusError) return notHanded("the session bus does not answer");
    if (name == Bus::refusedError) return notHanded("the app refused it: " + call.errorMessage);
    return notHanded(call.errorMessage.empty() ? name : call.errorMessage);
}

AppHandOver callApp(platform::notify::SessionBus* bus, const char* member, const std::string& argument) {
    if (bus == nullptr) return notHanded("no session bus");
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
        done(notHanded("no session bus"));
        return;
    }
    const bool sent =
        bus->callAsync(metronome::appBus::name, metronome::appBus::objectPath, metronome::appBus::interface,
                       metronome::appBus::performIntent, intentRequest(intent, store), appPatience,
                       [done](const platform::notify::SessionBus::CallOutcome& outcome) { done(outcomeOf(outcome)); });
    if (!sent) done(notHanded("the session bus does not answer"));
}

AppHandOver handURLToApp(platform::notify::SessionBus* bus, const std::string& url) {
    return callApp(bus, metronome::appBus::openURL, url);
}

void handURLToAppLater(platform::notify::SessionBus* bus, const std::string& url) {
    if (bus == nullptr) return;
    // Nobody is told what became of it, a call the bus did not send among it.
    (void)bus->callAsync(metronome::appBus::name, metronome::appBus::objectPath, metronome::appBus::interface,
                         metronome::appBus::openURL, url, appPatience,
                         [](const platform::notify::SessionBus::CallOutcome&) {});
}

} // namespace host
