/*
 * Lays out one widget entry or Live Activity and gives the result as a display list, an image file
 * or a JSON tree. Both RenderedWidget constructors gather what to draw in a Target and end in
 * layOut, which checks the options, fills the environment, settles the canvas size and stores the
 * laid-out tree. The output methods only read that state, so several outputs can be made from one
 * layout. DrawingResources holds the strings, assets and drawing backend, and can be shared
 * between renderings.
 */
#include "host/WidgetRendering.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "host/EntryJson.h"
#include "platform/cli/CommandLine.h"

namespace host {

using platform::cli::CommandError;
using platform::cli::UsageError;
using platform::json::Json;
using namespace platform::ui;
using platform::widgetkit::WidgetFamily;
using platform::widgetkit::WidgetRenderingMode;

std::filesystem::path resourcesDirectory() {
    // A variable that is set but empty counts as not set, and the directory compiled in is used.
    if (const char* dir = std::getenv("METRONOME_RESOURCES_DIR"); dir && *dir) return dir;
    return PROJECT_RESOURCES_DIR;
}

std::string environmentLocale() {
    // Without asking the calendar (and loading ICU): the usual variables, "C" and "POSIX" as English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
        return locale;
    }
    return "en";
}

Size familySize(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall: return {158, 158};
    case WidgetFamily::systemMedium: return {338, 158};
    case WidgetFamily::systemLarge: return {338, 354};
    case WidgetFamily::accessoryCircular: return {72, 72};
    case WidgetFamily::accessoryRectangular: return {160, 72};
    }
    // Reached only by a value that is none of the families above; it gets the small size rather
    // than an empty canvas.
    return {158, 158};
}

namespace {

// Splits at the first "x" and reads a number on each side, so "338x158" gives a width of 338 and a
// height of 158.
Size parseSize(const std::string& text) {
    const auto x = text.find('x');
    double w = 0, h = 0;
    if (x != std::string::npos) {
        const auto a = std::from_chars(text.data(), text.data() + x, w);
        const auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
        // Each number must fill its whole side, which refuses "100x50pt". from_chars also reads
        // "inf" and "nan", and the comparisons turn both away, as NaN fails each of them.
        if (a.ec == std::errc() && a.ptr == text.data() + x && b.ec == std::errc() &&
            b.ptr == text.data() + text.size() && w > 0 && h > 0 && w <= 2000 && h <= 2000) {
            return {w, h};
        }
    }
    throw UsageError("--size: \"" + text + "\" is not WxH in points (each 1...2000)");
}

// "#RRGGBB" (the "#" optional), as colour pickers write it.
RGBA parseTint(const std::string& text) {
    const std::string_view hex = text.starts_with('#') ? std::string_view(text).substr(1) : std::string_view(text);
    unsigned value = 0;
    const auto result = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // The length check matters as much as the parse: "#FFF" is valid hexadecimal but would be read
    // as a dark blue.
    if (hex.size() != 6 || result.ec != std::errc() || result.ptr != hex.data() + hex.size()) {
        throw UsageError("--tint: \"" + text + "\" is not a colour #RRGGBB");
    }
    // Each channel is one byte scaled to 0...1. "#FF8000" gives red 255/255 = 1, green 128/255,
    // about 0.502, and blue 0, with full opacity.
    return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0, 1};
}

// A colour held as a name is returned unchanged. One held as components is written with three
// significant digits, such as "rgba(1,0.502,0,1)", so two very close colours can print alike.
std::string colorName(const Color& color) {
    return std::visit(
        [&](const auto& v) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v;
            } else {
                char text[48];
                std::snprintf(text, sizeof text, "rgba(%.3g,%.3g,%.3g,%.3g)", v.red, v.green, v.blue, v.alpha);
                return text;
            }
        },
        color.value);
}

Json colorJson(const Color& color) {
    Json json = Json::object({{"name", colorName(color)}});
    // Full opacity is left out, so a missing key reads as 1.
    if (color.opacity != 1) json["opacity"] = color.opacity;
    return json;
}

Json rectJson(const Rect& r) {
    // Three decimals keep floating-point noise out of the output: 52.666667 becomes 52.667.
    const auto round = [](double v) { return std::round(v * 1000) / 1000; };
    return Json::object(
        {{"x", round(r.minX())}, {"y", round(r.minY())}, {"w", round(r.size.width)}, {"h", round(r.size.height)}});
}

Json actionJson(const IntentAction& intent) {
    return Json::object(
        {{"intent", intent.type}, {"parameters", platform::intents::parametersJson(intent.parameters)}});
}

// Writes the node, then its children by recursion, in tree order. Most keys appear only when the
// node has something to tell, so a missing key means that the content or modifier is absent or at
// its default.
Json nodeJson(const FrameNode& node) {
    Json json = Json::object();
    json["kind"] = std::string(frameKindNames.name(node.kind));
    json["frame"] = rectJson(node.frame);
    if (node.isText()) {
        // The text as drawn: its font at the scale it shrank to, its lines, and whether its tail
        // was cut.
        const auto& font = node.textRequest.font;
        json["text"] = node.text;
        // The size is the one drawn, not the one asked for: a font of 20 at a scale of 0.8 prints
        // 16. The scale is printed as well, so the requested size can be worked out.
        json["font"] = Json::object({{"size", font.size * node.textLayout.scale},
                                     {"weight", static_cast<int>(font.weight)},
                                     {"monospaced", font.design == FontDesign::monospaced},
                                     {"monospacedDigits", font.monospacedDigits},
                                     {"tracking", node.textRequest.tracking},
                                     {"lineSpacing", node.textRequest.lineSpacing}});
        json["scale"] = node.textLayout.scale;
        json["lines"] = node.textLayout.lineTexts;
        json["truncated"] = node.textLayout.truncated;
        // Only a foreground that is a plain colour is printed; for other styles the key is left
        // out.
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
        // A shape without a stroke width gets no stroke key.
        if (shape->strokeWidth) json["stroke"] = *shape->strokeWidth;
    }
    if (const auto* image = node.content<node::Image>()) {
        json["image"] = image->name;
        if (image->systemSymbol) json["symbol"] = true;
        // An image takes its colour from the foreground in its environment, as text does, since it
        // carries none of its own here.
        if (node.environment.foreground.kind == ForegroundStyle::Kind::color) {
            json["color"] = colorJson(node.environment.foreground.color);
        }
    }
    // This is the opacity of the whole node, separate from the opacity inside a colour object.
    if (const auto* opacity = node.modifier<modifier::Opacity>()) json["opacity"] = opacity->value;
    if (const auto* button = node.content<node::Button>()) json["action"] = actionJson(button->intent);
    if (const auto* toggle = node.content<node::Toggle>()) {
        json["action"] = actionJson(toggle->intent);
        json["isOn"] = toggle->isOn;
        json["label"] = node.text;
    }
    if (const auto* link = node.content<node::Link>()) json["url"] = link->destination.absoluteString();
    if (const auto* url = node.modifier<modifier::WidgetURL>()) json["widgetURL"] = url->url.absoluteString();
    if (const auto* a = node.modifier<modifier::Accessibility>()) {
        if (a->label) json["accessibilityLabel"] = *a->label;
        if (a->hidden) json["accessibilityHidden"] = true;
    }
    if (const auto* flags = node.modifier<modifier::WidgetFlags>()) {
        // Tested for being set, not for being true, so an explicit false is printed and can be
        // told from no setting at all.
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
        for (const auto& child : node.children) children.push_back(nodeJson(child));
        json["children"] = std::move(children);
    }
    return json;
}

} // namespace

// The closures keep references to the backend, the strings and the assets, so all three must
// outlive the returned services.
LayoutServices hostLayoutServices(const RenderBackend& backend, const platform::foundation::StringTables& strings,
                                  const AssetCatalog& assets) {
    return {backend.textMeasurer(),
            [&strings](const platform::foundation::LocalizedStringResource& key, const Environment& env) {
                return strings.text(key, env.locale);
            },
            [&backend, &assets](const node::Image& image, const Environment& env) -> Size {
                if (image.systemSymbol) {
                    // A symbol is as tall as its font and keeps its glyph's proportions.
                    const double side = resolve(env.font, env.dynamicTypeSize).size;
                    return {side, side};
                }
                const auto file = assets.image(image.name, false);
                // A missing image file and a file whose size can't be read end the same way: a
                // default Size, with no error raised.
                return (file ? backend.svgSize(*file) : std::nullopt).value_or(Size{});
            }};
}

DrawingResources::DrawingResources()
    : strings_(resourcesDirectory() / "Strings"),
      assets_(resourcesDirectory() / "Assets.xcassets", resourcesDirectory() / "Symbols") {
    // Filled in by the loader when it returns no backend, and passed on as the command's error
    // message.
    std::string error;
    backend_ = loadRenderBackend(error);
    if (!backend_) throw CommandError(error);
}

// What is drawn: a widget's timeline entry, or the Live Activity (neither set).
struct RenderedWidget::Target {
    // The pointers are borrowed and need to last only for the layOut call; nothing keeps a Target
    // after it.
    const HostedWidget* widget = nullptr;
    std::optional<WidgetFamily> family;
    const HostedTimeline* timeline = nullptr;
    std::size_t index = 0;
};

namespace {

// The reference points into the list hostedWidgets() keeps, so it stays valid after the call.
const HostedWidget& widgetOf(const std::string& kind) {
    const HostedWidget* widget = findWidget(kind);
    if (widget == nullptr) throw UsageError("unknown widget kind \"" + kind + "\"");
    return *widget;
}

WidgetFamily familyOf(const HostedWidget& widget, const std::string& name) {
    const auto family = platform::widgetkit::parseWidgetFamily(name);
    // A name that is no family and a real family the widget doesn't offer are refused with the
    // same message.
    if (!family || !widget.configuration.supports(*family)) {
        throw UsageError("unknown family \"" + name + "\" for " + widget.configuration.kind);
    }
    return *family;
}

} // namespace

RenderedWidget::RenderedWidget(const RenderOptions& options, HostEnvironment& environment,
                               std::shared_ptr<const DrawingResources> resources)
    : options_(options), resources_(std::move(resources)) {
    // An activity needs no provider, so the kind, family, request and entry options are not looked
    // at.
    if (options.activity) {
        layOut({}, environment.services());
        return;
    }
    Target target;
    target.widget = &widgetOf(options.kind);
    target.family = familyOf(*target.widget, options.family);
    const auto request = platform::widgetkit::timelineRequestNames.parse(options.request);
    if (!request)
        throw UsageError("unknown request \"" + options.request + "\" (use timeline, snapshot or placeholder)");
    platform::widgetkit::TimelineProviderContext context;
    context.family = *target.family;
    context.isPreview = options.preview;
    const HostedTimeline timeline = target.widget->request(environment.services(), *request, context);
    // Entries count from 0: with three entries, 2 is the last one accepted. A timeline without
    // entries refuses every index.
    if (options.entry >= timeline.size()) {
        throw UsageError("--entry: " + std::to_string(options.entry) + " is past the last entry (there are " +
                         std::to_string(timeline.size()) + ")");
    }
    // Points at the local timeline above, which lives until the constructor ends and so outlasts
    // layOut.
    target.timeline = &timeline;
    target.index = options.entry;
    layOut(target, environment.services());
}

// Draws an entry of a timeline the caller already has, without asking the provider again. The view
// keeps the family the timeline was requested in, while the canvas follows options.family, so the
// two must agree.
RenderedWidget::RenderedWidget(const RenderOptions& options, const HostedWidget& widget,
                               const HostedTimeline& timeline, std::size_t index, const metronome::Services& services,
                               std::shared_ptr<const DrawingResources> resources)
    : options_(options), resources_(std::move(resources)) {
    if (index >= timeline.size()) throw std::out_of_range("no such entry");
    layOut({&widget, familyOf(widget, options.family), &timeline, index}, services);
}

// Text options are checked before the resources are loaded, so a mistyped option fails without
// loading a backend. The environment is complete before a view is made, because making the view
// and measuring it both read it.
void RenderedWidget::layOut(const Target& target, const metronome::Services& services) {
    const RenderOptions& options = options_;
    const auto mode = platform::widgetkit::widgetRenderingModeNames.parse(options.mode);
    if (!mode) throw UsageError("--mode: \"" + options.mode + "\" is not fullColor, accented or vibrant");
    mode_ = *mode;
    // The Dynamic Island is always drawn in full colour, whatever the home and lock screens do.
    if (options.activity && options.activity->presentation != ActivityPresentationKind::lockScreen) {
        mode_ = WidgetRenderingMode::fullColor;
    }
    if (options.appearance != "light" && options.appearance != "dark") {
        throw UsageError("--appearance: \"" + options.appearance + "\" is neither light nor dark");
    }
    const auto category = dynamicTypeSizeNames.parse(options.dynamicType);
    if (!category) throw UsageError("--dynamic-type: \"" + options.dynamicType + "\" is not a Dynamic Type category");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(options.scale > 0 && options.scale <= 8)) throw UsageError("--scale: must be more than 0 and at most 8");
    // An empty option means that the size comes from the family or the activity's presentation
    // further down.
    const std::optional<Size> size = options.size.empty() ? std::nullopt : std::optional(parseSize(options.size));
    if (!options.tint.empty()) display_.tint = parseTint(options.tint);
    display_.redactPrivate = options.redacted;
    display_.pendingInvalidation = options.pending;
    // Callers that draw several images can pass one set in; otherwise this rendering loads its
    // own.
    if (!resources_) resources_ = std::make_shared<const DrawingResources>();

    // An activity has no widget family, but the environment needs a value, so it gets the medium
    // one.
    environment_.family = target.family.value_or(WidgetFamily::systemMedium);
    environment_.renderingMode = mode_;
    environment_.dynamicTypeSize = *category;
    environment_.appearance = options.appearance == "dark" ? Appearance::dark : Appearance::light;
    environment_.locale = options.locale.empty() ? environmentLocale() : options.locale;
    environment_.now = services.clock.now();
    // Points into resources_, which this object holds, so the pointer lasts as long as the
    // environment does.
    environment_.strings = &resources_->strings();

    LayoutServices layoutServices = resources_->layoutServices();
    if (!options.flippedToggles.empty()) {
        // Refers to the list in options_ instead of copying it; layoutServices is local to this
        // function, so the reference can't outlast its owner.
        layoutServices.flipsToggle = [&flipped = options.flippedToggles](const IntentAction& intent) {
            return std::find(flipped.begin(), flipped.end(), intent) != flipped.end();
        };
    }

    View view;
    if (options.activity) {
        const ActivityPresentation presentation = presentActivity(*options.activity, environment_);
        view = presentation.view;
        outline_ = presentation.cornerRadius;
        backdrop_ = presentation.backdrop;
        // A size given by option wins, then a fixed height from the presentation; a height that
        // isn't positive means that the content decides.
        if (size) {
            canvas_ = *size;
        } else if (presentation.size.height > 0) {
            canvas_ = presentation.size;
        } else {
            // As tall as the content wants, within the system's bounds.
            const Size wanted =
                sizeThatFits(view, {presentation.size.width, std::nullopt}, environment_, layoutServices);
            // With bounds of 80 and 160, for example, a wanted height of 200 becomes 160 and one
            // of 50 becomes 80.
            canvas_ = {presentation.size.width,
                       std::clamp(wanted.height, presentation.minHeight, presentation.maxHeight)};
        }
    } else {
        // Both constructors set the family for a widget, so it can be read without a check in this
        // branch.
        const WidgetFamily family = *target.family;
        canvas_ = size.value_or(familySize(family));
        view = target.timeline->view(target.index, services, environment_);
        // A configuration that keeps the system's content margins gets them around its view (its
        // container background still fills the widget): 16 on the home screen, none on the lock
        // screen's accessory families.
        if (!target.widget->configuration.contentMarginsDisabled) {
            const bool accessory =
                family == WidgetFamily::accessoryCircular || family == WidgetFamily::accessoryRectangular;
            // The padding goes inside the canvas: a small widget of 158 by 158 leaves 126 by 126
            // for its content.
            if (!accessory) view = view.padding(16);
        }
        // The rectangular family leaves outline_ at its initial value; the home screen families
        // share one corner radius.
        switch (family) {
        case WidgetFamily::accessoryCircular: outline_ = -1; break;
        case WidgetFamily::accessoryRectangular: break;
        default: outline_ = 22; break;
        }
    }
    // The container centres content that does not fill it.
    tree_ =
        layout(view.frame(canvas_.width, canvas_.height), ProposedSize::exactly(canvas_), environment_, layoutServices);
}

// Builds a new list from the stored tree at each call; nothing is laid out again, so repeated
// calls start from the same frames.
DisplayList RenderedWidget::displayList() const {
    auto list = buildDisplayList(
        tree_, canvas_,
        [this](const std::string& name, Appearance appearance) { return resources_->assets().color(name, appearance); },
        mode_, environment_.appearance, display_);
    list.cornerRadius = outline_;
    // In accented and vibrant modes the backdrop is left out, even when the activity's
    // presentation supplied one.
    if (backdrop_ && mode_ == platform::widgetkit::WidgetRenderingMode::fullColor) list.backdrop = backdrop_;
    return list;
}

ImageFiles RenderedWidget::imageFiles() const {
    // The function captures this object, so it must not be used after the RenderedWidget is gone.
    return [this](const std::string& name, bool symbol) { return resources_->assets().image(name, symbol); };
}

void RenderedWidget::write(const std::filesystem::path& file) const {
    std::string error;
    // A failed write becomes a CommandError carrying the backend's own message.
    if (!resources_->backend().write(displayList(), options_.scale, file, imageFiles(), error))
        throw CommandError(error);
}

void RenderedWidget::drawInMemory() const {
    // Takes the same display list, scale and images as write, but names no file and reports no
    // error.
    resources_->backend().drawInMemory(displayList(), options_.scale, imageFiles());
}

Json RenderedWidget::treeJson() const {
    // Shows the tree as laid out, before the rendering mode, tint and redaction are applied by the
    // display list.
    return nodeJson(tree_);
}

} // namespace host
