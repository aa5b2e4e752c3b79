#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "host/core/HostSession.h"
#include "host/render/DrawRequest.h"
#include "platform/foundation/Json.h"

namespace host {

// The commands a front hands a session, one JSON object each: {"tap":{kind, family, at:[x,y],
// drawing options}}, {"advance":seconds} (virtual time), {"render":{kind, family, out, drawing
// options, at}}, {"tree":{kind, family, drawing options, at}} and {"quit":true}. A tap, render or
// tree's value is a request (decodeRequest), its widget's family found among those placed.
class SessionCommands {
public:
    // Time never runs past `end`, when given.
    SessionCommands(HostSession& session, SessionClock& clock, std::optional<platform::foundation::Date> end)
        : session_(session), clock_(clock), end_(end) {}

    struct Answer {
        // The answer's line; absent when the session's own event answers (a tap) or for a blank line.
        std::optional<platform::json::Json> line;
        // The session is to end: asked to, or its time is up.
        bool ends = false;
    };

    // Runs one command line. A bad command is answered with {"error": ...} and changes nothing.
    Answer handle(std::string_view line);

    // A tap's answer is its event, whole (with what the app made of an intent handed to it): a
    // front that prints every event has answered it so; one that does not is given it here.
    std::function<void(const events::Tapped&)> answerTap;

private:
    Answer advance(const platform::json::Json& body);
    DrawRequest requestOf(const platform::json::Json& body, bool tap) const;
    platform::widgetkit::WidgetFamily placedFamily(const std::string& kind,
                                                   const std::optional<std::string>& family) const;
    void tap(const platform::json::Json& body);
    platform::json::Json draw(const platform::json::Json& body, bool tree);

    HostSession& session_;
    SessionClock& clock_;
    std::optional<platform::foundation::Date> end_;
};

} // namespace host
