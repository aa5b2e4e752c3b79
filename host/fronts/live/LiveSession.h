#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/HostEnvironment.h"
#include "host/core/HostSession.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/cli/CommandLine.h"
#include "platform/notify/SessionBus.h"
#include "platform/runloop/Mailbox.h"

namespace host {

// How a long-running front runs its session.
struct LiveSessionSettings {
    // The widgets placed, each in a family; empty: every widget in every family it offers.
    std::vector<std::pair<const HostedWidget*, platform::widgetkit::WidgetFamily>> placements;
    // When the session ends by itself; absent: on end of input, `quit` or a signal.
    std::optional<platform::foundation::Date> until;
    std::optional<double> forSeconds;
    bool virtualClock = false;
    // Hears nothing on the bus, hands nothing to the app, and reads the activities only at the
    // start: the same input gives the same output.
    bool isolated = false;
    std::size_t budget = 72;
    // How long after a reload is asked for it is carried out; asks in between join it.
    double reloadDelay = 0.25;
    // An intent or a URL a tap hands to the app is handed without waiting for the app's answer
    // (the page: a hung app never holds the session up); else the tap's event, with the answer,
    // comes before anything else happens (`run`'s commands, in order).
    bool handsOverWithoutWaiting = false;
};

// A host session as a front runs it: on the store and clock of the command line, hearing reloads
// and activity changes on the session bus, handing the URLs and intents a tap gives to the app
// (which the bus launches when none runs), and keeping the system's Live Activities, read afresh
// at every step; or, isolated, deaf to all of that.
class LiveSession {
public:
    // Throws platform::cli::UsageError for a bad setting.
    LiveSession(const LiveSessionSettings& settings, const platform::cli::GlobalOptions& global,
                HostSession::EventSink onEvent);
    ~LiveSession();

    HostSession& session() { return *session_; }
    SessionClock& clock() { return *clock_; }
    // The moment the session ends by itself, if any.
    std::optional<platform::foundation::Date> end() const { return end_; }

    // Connects to the bus (unless isolated), and asks every widget for its first timeline.
    void start();
    // Runs on this thread until the end, end of input, `onLine` saying so or a signal: lines of
    // standard input go to `onLine` when given, work posted to `mailbox` runs between steps.
    // Returns the exit code.
    int runLoop(const std::function<bool(const std::string& line)>& onLine, platform::runloop::Mailbox* mailbox);

private:
    // Connects the session bus and listens for reloads and activities; false without one (said
    // unless `quietly`).
    bool connectBus(bool quietly = false);

    SessionClock* clock_ = nullptr;
    std::unique_ptr<HostEnvironment> environment_;
    std::unique_ptr<HostSession> session_;
    std::unique_ptr<platform::activitykit::ActivityStore> activities_;
    std::shared_ptr<platform::notify::SessionBus> bus_;
    std::optional<platform::foundation::Date> end_;
    bool isolated_ = false;
    bool handsOverWithoutWaiting_ = false;
};

} // namespace host
