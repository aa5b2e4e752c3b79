/*
 * Turns one line of JSON into a step of the session and the answer to it. The handle method parses
 * the line, brings the session up to the present and passes the command's value on to advance, tap
 * or draw. Tap and draw first decode that value through requestOf, which looks the widget's family
 * up among the placed ones. Helpers report bad input by throwing, and handle turns the exception
 * into an error answer, so one bad line does not end the session.
 */
#include "host/fronts/live/SessionCommands.h"

#include <cmath>

#include "platform/cli/CommandLine.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace host {

using platform::foundation::Date;
using platform::foundation::Error;
using platform::json::Json;

namespace {

double numberOf(const Json& value, const char* what) {
    if (!value.is_number()) throw Error::invalid(what, "must be a number");
    const double number = value.get<double>();
    // A NaN would pass the range check in advance, because both of its comparisons are false for
    // it.
    if (!std::isfinite(number)) throw Error::invalid(what, "must be finite");
    return number;
}

} // namespace

SessionCommands::Answer SessionCommands::handle(std::string_view line) {
    try {
        const auto command = platform::cli::parseJsonCommand(line, "tap, advance, render, tree, quit");
        if (!command) return {};
        const auto& [name, body] = *command;
        // Answered before the session is brought up to date, so quitting does not first run what
        // is due.
        if (name == "quit") return {Json::object({{"at", clock_.now().isoString()}, {"quit", true}}), true};
        // A command acts on the world as it is now: what is due is done, what changed is read.
        session_.runUntil(clock_.monotonic());
        if (name == "advance") return advance(body);
        if (name == "tap") {
            tap(body);
            return {};
        }
        if (name == "render" || name == "tree") return {draw(body, name == "tree"), false};
        throw Error::invalid({}, "unknown command \"" + name + "\" (use tap, advance, render, tree or quit)");
    } catch (const platform::foundation::Error& e) {
        // A bad command is answered, and the session goes on.
        Json answer = Json::object({{"error", e.message()}});
        if (!e.field().empty()) answer["field"] = e.field();
        return {std::move(answer), false};
    } catch (const std::exception& e) {
        return {Json::object({{"error", e.what()}}), false};
    }
}

SessionCommands::Answer SessionCommands::advance(const Json& body) {
    if (!clock_.isVirtual()) throw Error::invalid({}, "advance needs the virtual clock (run --virtual)");
    const double seconds = numberOf(body, "advance");
    // The limit is 366 days of 86400 seconds, 31622400 in all, and both ends are allowed.
    if (seconds < 0 || seconds > 366 * secondsPerDay) throw Error::invalid("advance", "seconds must be 0...31622400");
    Date target = clock_.now() + seconds;
    // With the end 100 seconds away, asking for 250 runs only to the end. The answer's "at" shows
    // the moment reached, while "advanced" repeats the 250 asked for, and the answer ends the
    // session.
    if (end_ && *end_ < target) target = *end_;
    session_.runUntil(target);
    return {Json::object({{"at", clock_.now().isoString()}, {"advanced", seconds}}), end_ && clock_.now() >= *end_};
}

DrawRequest SessionCommands::requestOf(const Json& body, bool tap) const {
    if (!body.is_object()) throw Error::invalid({}, "the command's value must be an object");
    RequestRules rules;
    rules.tap = tap;
    // Lets a request leave its family out when the kind is placed only once.
    rules.family = [this](const std::string& kind, const std::optional<std::string>& family) {
        return placedFamily(kind, family);
    };
    return decodeRequest(JsonFields(body), rules);
}

// The family of a placed widget of `kind`: the one given, or the only one it is placed in.
platform::widgetkit::WidgetFamily SessionCommands::placedFamily(const std::string& kind,
                                                                const std::optional<std::string>& family) const {
    const PlacedWidget* found = nullptr;
    for (const auto& widget : session_.widgets()) {
        if (widget.kind() != kind) continue;
        if (family && platform::widgetkit::name(widget.family) != *family) continue;
        // The search goes on after its first match to get here: a kind placed in two families,
        // with none given, is refused instead of settled by placement order.
        if (found != nullptr) throw Error::invalid("family", kind + " is placed in several families: give \"family\"");
        found = &widget;
    }
    if (found == nullptr) throw Error::notFound(kind + (family ? " " + *family : "") + " is not placed");
    return found->family;
}

void SessionCommands::tap(const Json& body) {
    // Passing true sets the tap rule, on which the unchecked read of the point below relies.
    const DrawRequest request = requestOf(body, true);
    // The tap's event is its answer.
    session_.tap(request.target, *request.point, request.drawing, answerTap);
}

Json SessionCommands::draw(const Json& body, bool tree) {
    const DrawRequest request = requestOf(body, false);
    const auto out = tree ? std::optional<std::string>() : JsonFields(body).text("out");
    // Refused before anything is drawn. A tree has no output file, so it is not asked for one.
    if (!tree && !out) throw Error::invalid("out", "must be a string");
    Json answer = Json::object({{"at", clock_.now().isoString()}});
    answer.update(session_.describe(request.target, request.at));
    const RenderedWidget drawn = session_.draw(request.target, request.drawing, request.at);
    if (!tree) {
        drawn.write(*out);
        answer["rendered"] = *out;
        return answer;
    }
    // The placement is dereferenced unchecked, which relies on the family having come through
    // placedFamily, where only placed widgets are accepted.
    if (const auto* widget = std::get_if<WidgetTarget>(&request.target)) {
        // What a tap left on the widget: its content shown as out of date, toggles flipped.
        const PlacedWidget& placed = *session_.find(widget->kind, widget->family);
        answer["pending"] = placed.pending;
        Json flipped = Json::array();
        for (const auto& intent : placed.flipped) {
            flipped.push_back(Json::object(
                {{"intent", intent.type}, {"parameters", platform::intents::parametersJson(intent.parameters)}}));
        }
        answer["flipped"] = std::move(flipped);
    }
    answer["tree"] = drawn.treeJson();
    return answer;
}

} // namespace host
