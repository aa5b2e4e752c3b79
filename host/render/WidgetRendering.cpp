/*
 * Turns a widget's timeline entry or a Live Activity presentation into a laid-out frame tree, and
 * draws that tree as a file, PNG bytes, JSON or an animation. Both constructors end in layOut,
 * which fills the environment, canvas, outline and tree; the drawing methods are const and build a
 * fresh display list from that state. transitionFrom is the exception that changes a finished
 * widget: it replaces the tree with a moment between two entries. Copies of a widget share one
 * DrawingResources, so the frames of a transition load nothing again.
 */
#include "host/render/WidgetRendering.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"
#include "host/render/Devices.h"
#include "host/render/FrameTreeJson.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/InstalledFiles.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Trace.h"
#include "platform/ui/AnimatedPNG.h"
#include "platform/ui/Transition.h"

namespace host {

using platform::foundation::Error;
using platform::json::Json;
using namespace platform::ui;
using platform::widgetkit::WidgetFamily;
using platform::widgetkit::WidgetRenderingMode;

std::filesystem::path resourcesDirectory() {
    auto found =
        platform::foundation::installedPath("METRONOME_RESOURCES_DIR", platform::foundation::installedResourceFolder())
            .orThrow();
    // With an error code, a folder that cannot be examined counts as absent and ends in the Error
    // below instead of a filesystem_error.
    std::error_code ignored;
    if (!std::filesystem::is_directory(found / "Strings", ignored)) {
        throw Error::failed("no resources in " + found.string() +
                            " (set METRONOME_RESOURCES_DIR to the resources folder)");
    }
    return found;
}

std::string environmentLocale() {
    // Without asking the calendar (and loading ICU): the usual variables, "C" and "POSIX" as English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, so an empty LC_ALL still lets LANG
        // decide.
        if (value == nullptr || *value == '\0') continue;
        std::string locale = value;
        // rfind from position 0 tests for a prefix, so "C.UTF-8" gives "en" too. Other values are
        // returned whole: "de_DE.UTF-8" keeps its encoding suffix.
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
        return locale;
    }
    return "en";
}

Size familySize(WidgetFamily family) {
    return defaultDevice().size(family);
}

LayoutServices hostLayoutServices(const RenderBackend& backend, const platform::foundation::StringTables& strings,
                                  const AssetCatalog& assets) {
    // The callbacks hold references to the backend, strings and assets, so all three must outlive
    // the returned services.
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
                // Artwork without a file, or whose size the backend cannot tell, takes up a
                // default Size instead of failing the layout.
                return (file ? backend.svgSize(*file) : std::nullopt).value_or(Size{});
            }};
}

DrawingResources::DrawingResources()
    : strings_(resourcesDirectory() / "Strings"),
      assets_(resourcesDirectory() / "Assets.xcassets", resourcesDirectory() / "Symbols") {
    // The backend is loaded in the body, after the initialisers have found the resources folder,
    // so a missing folder is reported before a renderer that cannot be loaded.
    backend_ = loadRenderBackend().orThrow();
    platform::foundation::trace("drawing stack loaded");
}

// What is drawn: a widget's timeline entry, or the Live Activity (neither set).
struct RenderedWidget::Target {
    // These pointers own nothing. A target lives just for the call of layOut, and no member keeps
    // it.
    const HostedWidget* widget = nullptr;
    std::optional<WidgetFamily> family;
    const HostedTimeline* timeline = nullptr;
    std::size_t index = 0;
};

namespace {

const HostedWidget& widgetOf(const std::string& kind) {
    const HostedWidget* widget = metronome::MetronomeWidgetsBundle::widget(kind);
    if (widget == nullptr) throw Error::invalid("kind", "unknown widget kind \"" + kind + "\"");
    return *widget;
}

// Hands the family back unchanged, so that the check can stand inside an initialiser, as in the
// second constructor.
WidgetFamily familyOf(const HostedWidget& widget, WidgetFamily family) {
    if (!widget.configuration.supports(family)) {
        throw Error::invalid("family", widget.configuration.kind + " is not offered in " +
                                           std::string(platform::widgetkit::name(family)));
    }
    return family;
}

} // namespace

RenderedWidget::RenderedWidget(const RenderOptions& options, const metronome::Services& services,
                               std::shared_ptr<const DrawingResources> resources)
    : options_(options), resources_(std::move(resources)) {
    if (options.activity) {
        // An empty target is enough here: layOut chooses its branch by options.activity, and the
        // widget options (kind, family, entry, request) are not read.
        layOut({}, services);
        return;
    }
    Target target;
    target.widget = &widgetOf(options.kind);
    target.family = familyOf(*target.widget, options.family);
    platform::widgetkit::TimelineProviderContext context;
    context.family = *target.family;
    context.isPreview = options.preview;
    // The timeline is a local that the target points to, so layOut has to run before this
    // constructor returns.
    const HostedTimeline timeline = target.widget->request(services, options.request, context);
    platform::foundation::trace("timeline made");
    // Entries count from 0: of three, 0 to 2 pass and 3 is refused. An empty timeline refuses even
    // the default entry 0.
    if (options.entry >= timeline.size()) {
        throw Error::invalid("entry", std::to_string(options.entry) + " is past the last entry (there are " +
                                          std::to_string(timeline.size()) + ")");
    }
    target.timeline = &timeline;
    target.index = options.entry;
    layOut(target, services);
}

RenderedWidget::RenderedWidget(const RenderOptions& options, const HostedWidget& widget, const HostedTimeline& timeline,
                               std::size_t index, const metronome::Services& services,
                               std::shared_ptr<const DrawingResources> resources)
    : options_(options), resources_(std::move(resources)) {
    // The index is the caller's and not an option, so a bad one is "not found" rather than an
    // invalid field. The options must carry no activity, since layOut would then draw that instead
    // of the entry.
    if (index >= timeline.size()) throw Error::notFound("no such entry");
    layOut({&widget, familyOf(widget, options.family), &timeline, index}, services);
}

void RenderedWidget::layOut(const Target& target, const metronome::Services& services) {
    const RenderOptions& options = options_;
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(options.scale > 0 && options.scale <= 8)) throw Error::invalid("scale", "must be more than 0 and at most 8");
    mode_ = options.mode;
    // The Dynamic Island is always drawn in full colour, whatever the home and lock screens do.
    if (options.activity && options.activity->presentation != ActivityPresentationKind::lockScreen) {
        mode_ = WidgetRenderingMode::fullColor;
    }
    const std::optional<Size> size = options.size;
    if (options.tint) display_.tint = *options.tint;
    display_.redactPrivate = options.redacted;
    display_.pendingInvalidation = options.pending;
    // Loaded after the scale is checked, so a bad scale costs no loading. It must come before the
    // environment, which points into these string tables; resources_ keeps them alive for as long
    // as the widget.
    if (!resources_) resources_ = std::make_shared<const DrawingResources>();

    // The Live Activity has no family, so its views see systemMedium in the environment.
    environment_.family = target.family.value_or(WidgetFamily::systemMedium);
    environment_.renderingMode = mode_;
    environment_.dynamicTypeSize = options.dynamicType;
    environment_.appearance = options.appearance;
    environment_.locale = options.locale.empty() ? environmentLocale() : options.locale;
    // The clock is read once, so everything that takes the time from this environment agrees on
    // the moment.
    environment_.now = services.clock.now();
    environment_.strings = &resources_->strings();

    LayoutServices layoutServices = resources_->layoutServices();
    if (!options.flippedToggles.empty()) {
        // Captures the list inside options_ by reference, which is enough because these services
        // are local to this call.
        layoutServices.flipsToggle = [&flipped = options.flippedToggles](const IntentAction& intent) {
            return std::find(flipped.begin(), flipped.end(), intent) != flipped.end();
        };
    }

    View view;
    if (options.activity) {
        // The environment must be complete by now: the presentation is made from it, as the
        // entry's view is in the other branch.
        const ActivityPresentation presentation = presentActivity(*options.activity, environment_);
        view = presentation.view;
        outline_ = presentation.cornerRadius;
        backdrop_ = presentation.backdrop;
        // A size given in the options wins, then the presentation's own. A presentation height of
        // 0 means that the content decides.
        if (size) {
            canvas_ = *size;
        } else if (presentation.size.height > 0) {
            canvas_ = presentation.size;
        } else {
            // As tall as the content wants, within the system's bounds.
            const Size wanted =
                sizeThatFits(view, {presentation.size.width, std::nullopt}, environment_, layoutServices);
            canvas_ = {presentation.size.width,
                       std::clamp(wanted.height, presentation.minHeight, presentation.maxHeight)};
        }
    } else {
        const WidgetFamily family = *target.family;
        canvas_ = size.value_or(familySize(family));
        view = target.timeline->view(target.index, services, environment_);
        // A configuration that keeps the system's content margins gets them around its view (its
        // container background still fills the widget): 16 on the home screen, none on the lock
        // screen's accessory families.
        if (!target.widget->configuration.contentMarginsDisabled) {
            const bool accessory =
                family == WidgetFamily::accessoryCircular || family == WidgetFamily::accessoryRectangular;
            // Padding goes on before the view is framed to the canvas, so the margins come out of
            // the widget's size and do not add to it: on a 170 by 170 canvas, 138 by 138 is left
            // for the content.
            if (!accessory) view = view.padding(16);
        }
        // A negative outline stands for a circle. The rectangular accessory leaves it unset, and
        // the remaining families get a corner radius of 22.
        switch (family) {
        case WidgetFamily::accessoryCircular: outline_ = -1; break;
        case WidgetFamily::accessoryRectangular: break;
        default: outline_ = 22; break;
        }
    }
    // The container centres content that does not fill it.
    tree_ =
        layout(view.frame(canvas_.width, canvas_.height), ProposedSize::exactly(canvas_), environment_, layoutServices);
    platform::foundation::trace("laid out");
}

void RenderedWidget::transitionFrom(const RenderedWidget& from, double progress, bool reduceMotion) {
    // Size is the one condition checked here; that both are entries of the same widget with the
    // same options is up to the caller.
    if (from.canvas_ != canvas_) throw Error::invalid("from", "the earlier entry is drawn at another size");
    // Overwrites this widget's own tree, so a second call would start from the blended moment and
    // not from the entry. Take a fresh copy for each moment, as transitionFramesFrom does.
    tree_ =
        platform::ui::transitionFrame(from.tree_, tree_, progress, reduceMotion, &resources_->backend().textMeasurer());
}

std::vector<RenderedWidget> RenderedWidget::transitionFramesFrom(const RenderedWidget& from, std::size_t count,
                                                                 bool reduceMotion) const {
    // At least two frames are needed, as the progress below divides by count - 1.
    if (count < 2 || count > maximumTransitionFrames) {
        throw Error::invalid("frames", "must be 2 to " + std::to_string(maximumTransitionFrames));
    }
    // Each frame starts as a copy of the finished entry, which leaves this widget and `from`
    // untouched.
    std::vector<RenderedWidget> frames(count, *this);
    for (std::size_t i = 0; i < count; ++i) {
        // With 5 frames the progress is 0, 0.25, 0.5, 0.75 and 1, so both ends are included.
        frames[i].transitionFrom(from, static_cast<double>(i) / static_cast<double>(count - 1), reduceMotion);
    }
    return frames;
}

std::string animatedPNG(const std::vector<RenderedWidget>& frames, std::uint32_t plays, double holdSeconds,
                        const std::string* firstPNG) {
    if (frames.size() < 2 || frames.size() > maximumTransitionFrames) {
        throw Error::invalid("frames", "must be 2 to " + std::to_string(maximumTransitionFrames));
    }
    if (!(holdSeconds >= 0 && holdSeconds <= 60)) throw Error::invalid("hold", "must be 0 to 60 seconds");
    // In tenths of a millisecond.
    const double step = platform::ui::entryChangeSeconds * 10000 / static_cast<double>(frames.size() - 1);
    const auto tenths = [](double value) { return static_cast<std::uint16_t>(std::lround(std::min(value, 65535.0))); };
    std::vector<DisplayList> lists;
    lists.reserve(frames.size());
    for (const auto& frame : frames) lists.push_back(frame.displayList());
    const RenderedWidget& first = frames.front();
    // The first frame's scale, artwork and backend serve the whole animation, so the frames should
    // share their options and resources, as those of transitionFramesFrom do.
    const auto parts =
        first.resources_->backend().encodeFrames(lists, first.options_.scale, first.imageFiles(), firstPNG).orThrow();
    std::vector<platform::ui::AnimationFrame> animation;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool end = i == 0 || i + 1 == parts.size();
        // The last frame stays: it shows only as long as it is held.
        const double shown = (i + 1 == parts.size() ? 0 : step) + (end ? holdSeconds * 10000 : 0);
        // The delay is a fraction of a second over 10000, matching the tenths of a millisecond
        // above. The offsets say where the part lies in the picture.
        animation.push_back({parts[i].png, tenths(shown), 10000, static_cast<std::uint32_t>(parts[i].x),
                             static_cast<std::uint32_t>(parts[i].y)});
    }
    return platform::ui::animatedPNG(animation, plays);
}

DisplayList RenderedWidget::displayList() const {
    auto list = buildDisplayList(
        tree_, canvas_,
        [this](const std::string& name, Appearance appearance) { return resources_->assets().color(name, appearance); },
        mode_, environment_.appearance, display_);
    list.cornerRadius = outline_;
    // Tests mode_ and not the option, so a Dynamic Island presentation keeps its backdrop even
    // when another mode was asked for, while a lock screen one loses it outside full colour.
    if (backdrop_ && mode_ == platform::widgetkit::WidgetRenderingMode::fullColor) list.backdrop = backdrop_;
    return list;
}

ImageFiles RenderedWidget::imageFiles() const {
    // The callback captures this widget, so it must not be used after the widget is gone.
    return [this](const std::string& name, bool symbol) { return resources_->assets().image(name, symbol); };
}

void RenderedWidget::write(const std::filesystem::path& file) const {
    resources_->backend().write(displayList(), options_.scale, file, imageFiles()).orThrow();
}

std::string RenderedWidget::png() const {
    return resources_->backend().encodePNG(displayList(), options_.scale, imageFiles()).orThrow();
}

bool RenderedWidget::showsRunningTimer() const {
    // A named std::function, because the lambda has to call itself for the children. The search
    // stops at the first running timer; a paused one does not count, and the search goes on past
    // it.
    const std::function<bool(const platform::ui::FrameNode&)> running = [&](const platform::ui::FrameNode& node) {
        if (const auto* timer = node.content<platform::ui::node::TimerText>(); timer && !timer->pauseTime) return true;
        return std::any_of(node.children.begin(), node.children.end(), running);
    };
    return running(tree_);
}

void RenderedWidget::drawInMemory() const {
    resources_->backend().drawInMemory(displayList(), options_.scale, imageFiles());
}

Json RenderedWidget::treeJson() const {
    return frameTreeJson(tree_);
}

} // namespace host
