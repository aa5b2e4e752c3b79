/*
 * Runs a session from its settings to an exit code, printing what happens as JSON lines. Events
 * arrive through the sink given to LiveSession and command answers through onLine; both go out by
 * the same print, in the order they occur.
 */
#include "host/fronts/run/RunFront.h"

#include "host/fronts/live/SessionCommands.h"
#include "platform/foundation/Json.h"
#include "platform/runloop/ForegroundLoop.h"

namespace host {

using platform::cli::UsageError;
using platform::foundation::Date;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

void print(const Json& line) {
    platform::cli::printJson(line);
}

} // namespace

std::vector<std::pair<const HostedWidget*, WidgetFamily>> parsePlacement(const std::string& text) {
    const auto colon = text.find(':');
    // Only the first colon splits: "a:b:c" gives kind "a" and family "b:c". Without a colon the
    // count is npos, so the kind is the whole text.
    const std::string kind = text.substr(0, colon);
    const HostedWidget* widget = findWidget(kind);
    if (widget == nullptr) throw UsageError("--place: unknown widget kind \"" + kind + "\"");
    std::vector<std::pair<const HostedWidget*, WidgetFamily>> placements;
    if (colon == std::string::npos) {
        for (const auto family : widget->configuration.supportedFamilies) placements.emplace_back(widget, family);
        return placements;
    }
    const std::string familyName = text.substr(colon + 1);
    const auto family = platform::widgetkit::parseWidgetFamily(familyName);
    if (!family || !widget->configuration.supports(*family)) {
        throw UsageError("--place: " + kind + " is not offered in \"" + familyName + "\"");
    }
    placements.emplace_back(widget, *family);
    return placements;
}

int runSessionFront(RunSettings settings, const platform::cli::GlobalOptions& global) {
    // Virtual time without commands runs to its end at once; otherwise the loop waits for input,
    // the bus and (in real time) the next due moment.
    const bool atOnce = settings.session.virtualClock && !settings.commands;
    // Must be set before LiveSession is built, since its constructor works out the end; the
    // dereference of live.end() below needs one.
    if (atOnce && !settings.session.until && !settings.session.forSeconds) settings.session.forSeconds = secondsPerDay;
    // A Ctrl-C while a looping session starts ends it cleanly once the loop runs.
    if (!atOnce) platform::runloop::ForegroundLoop::holdStopSignals();
    LiveSession live(settings.session, global, [](const SessionEvent& event) { print(eventJson(event)); });
    // The answerTap callback stays unset because the sink above already prints the tap's event.
    SessionCommands commands(live.session(), live.clock(), live.end());
    live.start();
    if (atOnce) {
        live.session().runUntil(*live.end());
        return 0;
    }
    std::function<bool(const std::string&)> onLine;
    if (settings.commands) {
        onLine = [&commands](const std::string& line) {
            const auto answer = commands.handle(line);
            if (answer.line) print(*answer.line);
            // False stops the loop, after the last answer has been printed.
            return !answer.ends;
        };
    }
    // Without commands onLine is empty, and runLoop then leaves standard input unread.
    return live.runLoop(onLine, nullptr);
}

} // namespace host
