/*
 * Walks a laid-out widget tree depth first and turns each node into a JSON object. nodeJson starts
 * with the kind and frame, then asks the node for one sort of content or modifier after another
 * and adds the keys that apply, leaving out the rest. Some keys, such as "color" and "action", can
 * be written from more than one place, and the later write wins, so the order of the blocks
 * matters. No state is kept between calls.
 */
#include "host/render/FrameTreeJson.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/Json.h"

namespace host {

using platform::json::Json;
using namespace platform::ui;

namespace {

// A named colour comes back as its name; one given by components is printed with three significant
// digits each, so 0.24, 0.3, 0.42, 1 gives "rgba(0.24,0.3,0.42,1)". The separate opacity is left
// to colorJson.
std::string colorName(const Color& color) {
    return std::visit(
        [&](const auto& v) -> std::string {
            // The visitor is compiled once for each alternative, and a string has no red or green
            // member, so the choice has to be made at compile time.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v;
            } else {
                char text[48];
                // snprintf stops at the end of the buffer, so unusually long numbers would shorten
                // the text rather than write past it.
                std::snprintf(text, sizeof text, "rgba(%.3g,%.3g,%.3g,%.3g)", v.red, v.green, v.blue, v.alpha);
                return text;
            }
        },
        color.value);
}

Json colorJson(const Color& color) {
    Json json = Json::object({{"name", colorName(color)}});
    // Written only when it differs from 1, so a reader has to take a missing "opacity" as fully
    // opaque.
    if (color.opacity != 1) json["opacity"] = color.opacity;
    return json;
}

// Rounds each value to the header's thousandths: 110.33333 becomes 110333.33, then 110333, then
// 110.333. This keeps small floating-point noise from showing up as a difference between two
// trees.
Json rectJson(const Rect& r) {
    const auto round = [](double v) { return std::round(v * 1000) / 1000; };
    return Json::object(
        {{"x", round(r.minX())}, {"y", round(r.minY())}, {"w", round(r.size.width)}, {"h", round(r.size.height)}});
}

Json actionJson(const IntentAction& intent) {
    return Json::object(
        {{"intent", intent.type}, {"parameters", platform::intents::parametersJson(intent.parameters)}});
}

Json nodeJson(const FrameNode& node) {
    Json json = Json::object();
    json["kind"] = std::string(frameKindNames.name(node.kind));
    json["frame"] = rectJson(node.frame);
    if (node.isText()) {
        // The text as drawn: its font at the scale it shrank to, its lines, and whether its tail
        // was cut.
        const auto& font = node.textRequest.font;
        json["text"] = node.text;
        // The size is the one after shrinking: a 20 point font at scale 0.8 is written as 16.
        // Dividing by "scale" below gives back the size that was asked for.
        json["font"] = Json::object({{"size", font.size * node.textLayout.scale},
                                     {"weight", static_cast<int>(font.weight)},
                                     {"monospaced", font.design == FontDesign::monospaced},
                                     {"monospacedDigits", font.monospacedDigits},
                                     {"tracking", node.textRequest.tracking},
                                     {"lineSpacing", node.textRequest.lineSpacing}});
        json["scale"] = node.textLayout.scale;
        json["lines"] = node.textLayout.lineTexts;
        json["truncated"] = node.textLayout.truncated;
        if (node.textLayout.missingGlyphs > 0) json["missingGlyphs"] = node.textLayout.missingGlyphs;
        // Other kinds of foreground style are not written here, so such a text has no "color" key.
        if (node.environment.foreground.kind == ForegroundStyle::Kind::color) {
            json["color"] = colorJson(node.environment.foreground.color);
        }
    }
    if (node.clipped) json["clipped"] = true;
    if (const auto* timer = node.content<node::TimerText>()) {
        // It counts by itself between entries: the host redraws it from these, not from a new entry.
        json["timer"] = timerJson(timer->start, timer->end, timer->pauseTime);
    }
    if (const auto* color = node.content<node::ColorFill>()) json["color"] = colorJson(color->color);
    if (const auto* shape = node.content<node::ShapeView>()) {
        json["color"] = colorJson(shape->color);
        if (shape->strokeWidth) json["stroke"] = *shape->strokeWidth;
    }
    if (const auto* image = node.content<node::Image>()) {
        json["image"] = image->name;
        if (image->systemSymbol) json["symbol"] = true;
        // An image takes its colour from the foreground style around it, not from its own content,
        // and this holds for symbols and plain images alike.
        if (node.environment.foreground.kind == ForegroundStyle::Kind::color) {
            json["color"] = colorJson(node.environment.foreground.color);
        }
    }
    // This is the modifier's opacity for the node. It is separate from the "opacity" inside a
    // colour object, and both can be present at once.
    if (const auto* opacity = node.modifier<modifier::Opacity>()) json["opacity"] = opacity->value;
    if (const auto* button = node.content<node::Button>()) json["action"] = actionJson(button->intent);
    if (const auto* toggle = node.content<node::Toggle>()) {
        json["action"] = actionJson(toggle->intent);
        json["isOn"] = toggle->isOn;
        // Written outside the text block above, so a toggle has its label here even when the node
        // does not count as text.
        json["label"] = node.text;
    }
    if (const auto* link = node.content<node::Link>()) json["url"] = link->destination.absoluteString();
    if (const auto* url = node.modifier<modifier::WidgetURL>()) json["widgetURL"] = url->url.absoluteString();
    if (const auto* a = node.modifier<modifier::Accessibility>()) {
        if (a->label) json["accessibilityLabel"] = *a->label;
        if (a->hidden) json["accessibilityHidden"] = true;
    }
    if (const auto* flags = node.modifier<modifier::WidgetFlags>()) {
        // accentable and privacySensitive are optionals: an explicit false is written, while a
        // missing key means that nothing was set. invalidatable is written only when true.
        if (flags->accentable) json["accentable"] = *flags->accentable;
        if (flags->invalidatable) json["invalidatable"] = true;
        if (flags->privacySensitive) json["privacySensitive"] = *flags->privacySensitive;
        if (flags->systemActionForeground) json["systemActionForeground"] = colorJson(*flags->systemActionForeground);
    }
    if (const auto* transition = node.modifier<modifier::ContentTransition>()) {
        json["contentTransition"] = Json::object({{"numericText", transition->numericValue}});
    }
    if (!node.children.empty()) {
        Json children = Json::array();
        // Children keep their order in the tree. The recursion goes as deep as the tree does, and
        // a leaf gets no "children" key instead of an empty array.
        for (const auto& child : node.children) children.push_back(nodeJson(child));
        json["children"] = std::move(children);
    }
    return json;
}

} // namespace

Json frameTreeJson(const FrameNode& root) {
    return nodeJson(root);
}

Json timerJson(platform::foundation::Date start, platform::foundation::Date end,
               const std::optional<platform::foundation::Date>& pauseTime) {
    // Both arms are made Json so that the conditional has one type; the key is then present for a
    // running timer too, as null.
    return Json::object({{"start", start.isoString()},
                         {"end", end.isoString()},
                         {"pauseTime", pauseTime ? Json(pauseTime->isoString()) : Json(nullptr)}});
}

} // namespace host
