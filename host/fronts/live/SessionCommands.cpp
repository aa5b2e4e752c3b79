#include "host/fronts/live/SessionCommands.h"

#include <cmath>

#include "platform/cli/CommandLine.h"
#include "platform/foundation/Error.h"

namespace host {

using platform::foundation::Date;
using platform::foundation::Error;
using platform::json::Json;

namespace {

const Json& member(const Json& object, const char* key) {
    static const Json none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string stringMember(const Json& object, const char* key, bool required) {
    const Json& value = member(object, key);
    if (value.is_null() && !required) return {};
    if (!value.is_string()) throw Error::invalid(key, "must be a string");
    return value.get<std::string>();
}

double numberMember(const Json& value, const char* what) {
    if (!value.is_number()) throw Error::invalid(what, "must be a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw Error::invalid(what, "must be finite");
    return number;
}

// The drawing options a command may carry, as the render command takes them.
RenderOptions drawingOptions(const Json& body) {
    DrawingOptionTexts texts;
    if (auto v = stringMember(body, "mode", false); !v.empty()) texts.mode = v;
    if (auto v = stringMember(body, "appearance", false); !v.empty()) texts.appearance = v;
    if (auto v = stringMember(body, "dynamicType", false); !v.empty()) texts.dynamicType = v;
    texts.size = stringMember(body, "size", false);
    texts.tint = stringMember(body, "tint", false);
    texts.locale = stringMember(body, "locale", false);
    if (const Json& scale = member(body, "scale"); !scale.is_null()) texts.scale = numberMember(scale, "scale");
    if (const Json& redacted = member(body, "redacted"); !redacted.is_null()) {
        if (!redacted.is_boolean()) throw Error::invalid("redacted", "must be true or false");
        texts.redacted = redacted.get<bool>();
    }
    RenderOptions options;
    readDrawingOptions(texts, options);
    return options;
}

// The Live Activity's presentation a command names; the lock screen's when it names none.
ActivityPresentationKind presentationOf(const Json& body) {
    const std::string name = stringMember(body, "presentation", false);
    const auto presentation = activityPresentationNames.parse(name.empty() ? "lockScreen" : name);
    if (!presentation) {
        throw Error::invalid("presentation", "\"" + name + "\" is not lockScreen, expanded, compact or minimal");
    }
    return *presentation;
}

// The activity a command names ("activity": its id); absent: the newest the presentation shows.
std::optional<std::string> activityOf(const Json& body) {
    const std::string id = stringMember(body, "activity", false);
    return id.empty() ? std::nullopt : std::optional(id);
}

} // namespace

SessionCommands::Answer SessionCommands::handle(std::string_view line) {
    try {
        const auto command = platform::cli::parseJsonCommand(line, "tap, advance, render, tree, quit");
        if (!command) return {};
        const auto& [name, body] = *command;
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
    const double seconds = numberMember(body, "advance");
    if (seconds < 0 || seconds > 366 * secondsPerDay) throw Error::invalid("advance", "seconds must be 0...31622400");
    Date target = clock_.now() + seconds;
    if (end_ && *end_ < target) target = *end_;
    session_.runUntil(target);
    return {Json::object({{"at", clock_.now().isoString()}, {"advanced", seconds}}), end_ && clock_.now() >= *end_};
}

// The target a command names: "kind", and for a widget "family" unless the kind is placed once;
// for the Live Activity "presentation" and "activity".
Target SessionCommands::target(const Json& body) const {
    const std::string kind = stringMember(body, "kind", true);
    if (kind == liveActivityKind()) return ActivityTarget{presentationOf(body), activityOf(body)};
    const std::string familyName = stringMember(body, "family", false);
    const PlacedWidget* found = nullptr;
    for (const auto& widget : session_.widgets()) {
        if (widget.kind() != kind) continue;
        if (!familyName.empty() && platform::widgetkit::name(widget.family) != familyName) continue;
        if (found != nullptr) throw Error::invalid("family", kind + " is placed in several families: give \"family\"");
        found = &widget;
    }
    if (found == nullptr) {
        throw Error::notFound(kind + (familyName.empty() ? "" : " " + familyName) + " is not placed");
    }
    return WidgetTarget{found->kind(), found->family};
}

void SessionCommands::tap(const Json& body) {
    if (!body.is_object()) throw Error::invalid({}, "the command's value must be an object");
    const Json& at = member(body, "at");
    if (!at.is_array() || at.size() != 2) throw Error::invalid("at", "must be [x, y] in points");
    const platform::ui::Point point{numberMember(at[0], "x"), numberMember(at[1], "y")};
    const Target tapped = target(body);
    // The tap's event is its answer.
    session_.tap(tapped, point, drawingOptions(body), answerTap);
}

Json SessionCommands::draw(const Json& body, bool tree) {
    if (!body.is_object()) throw Error::invalid({}, "the command's value must be an object");
    std::optional<Date> moment;
    if (const std::string text = stringMember(body, "at", false); !text.empty()) {
        moment = Date::parse(text);
        if (!moment) throw Error::invalid("at", "\"" + text + "\" is not a time");
    }
    const std::string out = tree ? std::string() : stringMember(body, "out", true);
    const Target drawnTarget = target(body);
    Json answer = Json::object({{"at", clock_.now().isoString()}});
    answer.update(session_.describe(drawnTarget, moment));
    const RenderedWidget drawn = session_.draw(drawnTarget, drawingOptions(body), moment);
    if (!tree) {
        drawn.write(out);
        answer["rendered"] = out;
        return answer;
    }
    if (const auto* widget = std::get_if<WidgetTarget>(&drawnTarget)) {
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
