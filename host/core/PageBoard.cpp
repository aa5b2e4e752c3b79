/*
 * Turns the session's widgets and activities into what a page needs: a JSON-ready state, and
 * pictures that are drawn, cached and animated on request. Events passed to `PageVersions::note`
 * raise counters, and a cached picture is reused only while the counter it was stored under still
 * matches. Drawings are stored once by serial in `drawn_`; `kept_` and `held_` only map a
 * request's key to a version and serial, so both must cope with a serial that has since been
 * dropped. `picture` looks for a tap's held picture first, then a kept one, then draws. The
 * `PageBoard` methods that check `affinity_` belong on its one thread.
 */
#include "host/core/PageBoard.h"

#include <algorithm>
#include <array>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace host {

using platform::foundation::Date;
using platform::foundation::Error;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

// The locales the page offers: the string tables' languages, and one that shows another script.
constexpr std::array pageLocales{"en", "en_GB", "de", "ja"};

// Counting and lookup both build their key here, so an event and a later query for the same kind
// and family meet at one counter. The same kind in two families has two separate counters.
std::string versionKey(const std::string& kind, WidgetFamily family) {
    return kind + "/" + std::string(platform::widgetkit::name(family));
}

// Whether a laid-out view marks anything privacy-sensitive (which redacting would hide).
bool marksPrivacySensitive(const platform::ui::FrameNode& node) {
    // An unset flag counts as not sensitive. One marked node anywhere in the tree is enough, as
    // the children are searched recursively until the first hit.
    if (const auto* flags = node.modifier<platform::ui::modifier::WidgetFlags>();
        flags != nullptr && flags->privacySensitive.value_or(false)) {
        return true;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const platform::ui::FrameNode& child) { return marksPrivacySensitive(child); });
}

// Any family other than these two is listed by `widgetJson` as belonging to the home screen.
bool lockScreenFamily(WidgetFamily family) {
    return family == WidgetFamily::accessoryCircular || family == WidgetFamily::accessoryRectangular;
}

Json namesOf(const auto& table) {
    Json names = Json::array();
    for (const auto& [value, name] : table) names.push_back(std::string(name));
    return names;
}

// `shown` becomes null when no entry is shown, which keeps it distinct from index 0, the first
// entry.
Json widgetJson(const PageState::Widget& widget) {
    Json entries = Json::array();
    for (const auto& date : widget.entries) entries.push_back(date.isoString());
    return Json::object({
        {"kind", widget.target.kind},
        {"name", widget.name},
        {"family", std::string(platform::widgetkit::name(widget.target.family))},
        {"screen", lockScreenFamily(widget.target.family) ? "lock" : "home"},
        {"version", widget.version},
        {"entries", std::move(entries)},
        {"shown", widget.shown ? Json(*widget.shown) : Json(nullptr)},
        {"pending", widget.pending},
    });
}

Json devicesJson() {
    Json list = Json::array();
    for (const auto& device : devices()) {
        list.push_back(Json::object({{"id", std::string(device.id)},
                                     {"name", std::string(device.name)},
                                     {"screen", Json::array({device.screen.width, device.screen.height})},
                                     {"scale", device.scale},
                                     {"dynamicIsland", device.dynamicIsland}}));
    }
    return list;
}

} // namespace

// An event that names no widget raises the single activity counter. All activities share it, so a
// change to one also outdates the kept pictures of the others.
void PageVersions::note(const SessionEvent& event) {
    if (const auto* widget = eventWidget(event)) {
        ++widgets_[versionKey(widget->kind, widget->family)];
    } else {
        ++activity_;
    }
}

std::uint64_t PageVersions::of(const SessionEvent& event) const {
    const auto* widget = eventWidget(event);
    return widget == nullptr ? activity_ : this->widget(widget->kind, widget->family);
}

std::uint64_t PageVersions::of(const Target& target) const {
    const auto* widget = std::get_if<WidgetTarget>(&target);
    return widget == nullptr ? activity_ : this->widget(widget->kind, widget->family);
}

// A widget with no noted event is at version 0, and asking does not create a counter for it.
std::uint64_t PageVersions::widget(const std::string& kind, WidgetFamily family) const {
    const auto it = widgets_.find(versionKey(kind, family));
    return it == widgets_.end() ? 0 : it->second;
}

Json pageStateJson(const PageState& state) {
    Json widgets = Json::array();
    for (const auto& widget : state.widgets) widgets.push_back(widgetJson(widget));
    Json activities = Json::array();
    for (const auto& activity : state.activities) {
        activities.push_back(Json::object({
            {"id", activity.id},
            {"phase", std::string(platform::activitykit::activityPhaseNames.name(activity.phase))},
            {"island", activity.island},
            {"version", activity.version},
        }));
    }
    Json locales = Json::array();
    for (const auto& locale : state.locales) {
        locales.push_back(
            Json::object({{"id", locale.id}, {"texts", locale.texts ? Json(*locale.texts) : Json(nullptr)}}));
    }
    return Json::object({
        {"now", state.now.isoString()},
        {"widgets", std::move(widgets)},
        {"activities", std::move(activities)},
        {"activityVersion", state.activityVersion},
        {"devices", devicesJson()},
        {"defaultDevice", std::string(defaultDevice().id)},
        {"locales", std::move(locales)},
        {"marksPrivate", state.marksPrivate},
        {"modes", namesOf(platform::widgetkit::widgetRenderingModeNames)},
        {"dynamicTypes", namesOf(platform::ui::dynamicTypeSizeNames)},
    });
}

// Phases and island visibility are worked out against the one `state.now` read at the start, so
// the whole state describes a single moment.
PageState PageBoard::state(const std::string& locale) const {
    affinity_.check();
    PageState state;
    state.now = session_.now();
    for (const auto& widget : session_.widgets()) {
        PageState::Widget& listed = state.widgets.emplace_back();
        listed.target = widget.target();
        listed.name = session_.localizedText(widget.widget->configuration.displayName, locale);
        listed.version = versions_.widget(widget.kind(), widget.family);
        if (widget.timeline) listed.entries = widget.timeline->dates;
        listed.shown = widget.shown;
        listed.pending = widget.pending;
    }
    auto kept = session_.keptActivities();
    // Newest first. The stable sort leaves activities with equal start times in the order the
    // session gave them.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
    for (const auto& record : kept) {
        state.activities.push_back({record.id, platform::activitykit::phase(record, state.now),
                                    platform::activitykit::showsInIsland(record, state.now), versions_.activity()});
    }
    state.activityVersion = versions_.activity();
    // Read from the session on the first call only; later calls reuse the list.
    if (!textLanguages_) textLanguages_ = session_.textLanguages();
    for (const std::string offered : pageLocales) {
        // Cuts at the first underscore or hyphen: "en_GB" gives "en". For "de" nothing is found,
        // so the whole string is kept.
        const std::string language = offered.substr(0, offered.find_first_of("_-"));
        const bool hasTexts =
            std::find(textLanguages_->begin(), textLanguages_->end(), language) != textLanguages_->end();
        state.locales.push_back({offered, hasTexts ? std::optional(language) : std::nullopt});
    }
    state.marksPrivate = marksPrivate_;
    return state;
}

// Dropping "at" when the request carries a point lets a tap's request yield the key of a plain
// picture request for the same view. `tap` stores under that key and `picture` finds it again.
std::string PageBoard::keyOf(const DrawRequest& request) {
    Json key = requestJson(request);
    if (request.point) key.erase("at");
    return key.dump();
}

// Stores the drawing without encoding it; `answer` makes the PNG when a still picture is first
// needed.
std::uint64_t PageBoard::draw(const DrawRequest& request, const std::string& key) {
    auto drawn = std::make_shared<const RenderedWidget>(session_.draw(request.target, request.drawing, request.at));
    const auto* target = std::get_if<WidgetTarget>(&request.target);
    const PlacedWidget* widget = target == nullptr ? nullptr : session_.find(target->kind, target->family);
    PagePicture picture;
    picture.size = drawn->canvas();
    picture.runningTimer = drawn->showsRunningTimer();
    picture.pending = widget != nullptr && widget->pending;
    picture.serial = ++serial_;
    // Makes room before inserting, so the new drawing is never the one removed. Serials in
    // `kept_`, `held_` or a page's `from` may now point at nothing, which is why they are checked
    // before use.
    if (drawn_.size() >= drawnLimit) drawn_.erase(drawn_.begin());
    drawn_[picture.serial] = {key, std::move(drawn), picture, false};
    return picture.serial;
}

// Returns null when there is nothing to animate: `from` is missing, dropped or the same drawing,
// the key or canvas size differs, or no area changed. `answer` then falls back to the still
// picture.
std::shared_ptr<const std::string> PageBoard::transition(std::uint64_t serial, const PictureQuery& query,
                                                         const std::string& key) {
    const Drawn& to = drawn_.at(serial);
    // A picture of another view (another device, mode or moment) does not change into this one,
    // nor does one that looks the same.
    const auto from = query.from ? drawn_.find(*query.from) : drawn_.end();
    if (from == drawn_.end() || from->first == serial || from->second.key != key ||
        from->second.widget->canvas() != to.widget->canvas()) {
        return nullptr;
    }
    const auto changed = platform::ui::areaChanged(from->second.widget->displayList(), to.widget->displayList());
    // Only a known, empty area means the two look the same. Without a result from `areaChanged`,
    // the animation is made.
    if (changed && changed->size.width <= 0 && changed->size.height <= 0) return nullptr;
    const auto frames = to.widget->transitionFramesFrom(*from->second.widget, pageTransitionFrames, query.reduceMotion);
    // The first frame is the picture the page shows, already encoded when it looks the same.
    const auto first = platform::ui::areaChanged(frames.front().displayList(), from->second.widget->displayList());
    // The stored PNG can stand in for the first frame only if it was really encoded and that frame
    // shows no difference from it. A drawing so far sent only as an animation has no PNG, so null
    // is passed instead.
    const bool known = from->second.encoded && first && first->size.width <= 0 && first->size.height <= 0;
    return std::make_shared<const std::string>(
        animatedPNG(frames, 1, 0, known ? from->second.picture.png.get() : nullptr));
}

PagePicture PageBoard::answer(std::uint64_t serial, const PictureQuery& query, const std::string& key) {
    PagePicture out = drawn_.at(serial).picture;
    if (auto animation = transition(serial, query, key)) {
        out.animation = std::move(animation);
        return out;
    }
    // A reference, not a copy, so the PNG made here stays with the drawing and later answers for
    // the same serial share it.
    Drawn& to = drawn_.at(serial);
    if (!to.encoded) {
        to.picture.png = std::make_shared<const std::string>(to.widget->png());
        to.encoded = true;
    }
    out.png = to.picture.png;
    return out;
}

PagePicture PageBoard::picture(const PictureQuery& query) {
    affinity_.check();
    const DrawRequest& request = query.request;
    const std::string key = keyOf(request);
    // The picture a tap left, as long as the page asks for its version.
    if (const auto it = held_.find(key);
        it != held_.end() && query.version == it->second.version && drawn_.contains(it->second.serial)) {
        return answer(it->second.serial, query, key);
    }
    const std::uint64_t version = versions_.of(request.target);
    // An entry with an older version is not removed here; the fresh drawing below overwrites it
    // under the same key.
    if (const auto it = kept_.find(key);
        it != kept_.end() && it->second.version == version && drawn_.contains(it->second.serial)) {
        return answer(it->second.serial, query, key);
    }
    const std::uint64_t serial = draw(request, key);
    // A running timer changes the picture with time while the version stays the same, so such a
    // drawing is not kept for the next request.
    if (!drawn_.at(serial).picture.runningTimer) {
        // Clearing costs only redraws: the drawings stay in `drawn_`, so transitions from them
        // still work.
        if (kept_.size() >= keptLimit) kept_.clear();
        kept_[key] = {version, serial};
    }
    return answer(serial, query, key);
}

// Draws each placed widget once at the default device's size. `marksPrivate_` is set only after
// the loop, so an error that is rethrown leaves its previous value.
void PageBoard::warm() {
    affinity_.check();
    bool marks = false;
    for (const auto& widget : session_.widgets()) {
        try {
            RenderOptions options;
            options.size = defaultDevice().size(widget.family);
            const auto drawn = session_.draw(widget.target(), options);
            drawn.drawInMemory();
            marks = marks || marksPrivacySensitive(drawn.tree());
        } catch (const Error& e) {
            // Shows nothing yet: nothing to warm.
            if (e.kind() != Error::Kind::notFound) throw;
        }
    }
    marksPrivate_ = marks;
}

// The request must have a point, as it is dereferenced unchecked. Returns a `HeldTap` only for a
// widget tap whose event is still awaited when this returns.
std::optional<HeldTap> PageBoard::tap(const DrawRequest& request, const std::function<void(const PageTap&)>& answered) {
    affinity_.check();
    const auto* widget = std::get_if<WidgetTarget>(&request.target);
    // The version of the picture the tap left, known once the tap is done; the tap's event, once
    // the app (if asked) answered. Whichever comes last answers.
    auto version = std::make_shared<std::optional<std::uint64_t>>();
    auto event = std::make_shared<std::optional<events::Tapped>>();
    // Does nothing until both values are set. If the event arrives inside `session_.tap`, the
    // version is still empty and the call at the end answers; if it arrives later, `whenDone`
    // does.
    const auto answer = [answered, version, event] {
        if (*version && *event) answered({**event, **version});
    };
    const auto whenDone = [event, answer](const events::Tapped& done) {
        *event = done;
        answer();
    };
    // Must come before the version is read, so that changes the tap itself causes and that are
    // noted during the call are counted in it.
    session_.tap(request.target, *request.point, request.drawing, whenDone);
    // The picture the tap left is drawn now and held at its version: the page shows it before the
    // reload the tap caused, however soon that comes.
    *version = versions_.of(request.target);
    if (widget != nullptr) {
        if (held_.size() >= keptLimit) held_.clear();
        const std::string key = keyOf(request);
        held_[key] = {**version, draw(request, key)};
    }
    const bool waiting = !*event;
    answer();
    if (widget == nullptr || !waiting) return std::nullopt;
    return HeldTap{session_.now(), *widget, **version};
}

} // namespace host
