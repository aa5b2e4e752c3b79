/*
 * Answers what the page asks of a session: its state as JSON, its pictures as PNG data, and its
 * taps. Each view asked for is reduced to a text key. Drawings live in drawn_ under rising
 * serials, while kept_ and held_ only point to them by key and version, so a serial found there
 * must still be looked up in drawn_ before use. Version numbers come from PageVersions, whose
 * counters move as events are noted. Nothing here is locked: the methods that touch this state
 * check that they run on one thread.
 */
#include "host/fronts/serve/LivePage.h"

#include <algorithm>
#include <array>
#include <stdexcept>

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

// One counter for each kind and family together, so a kind placed in two families has two
// independent versions.
std::string versionKey(const std::string& kind, WidgetFamily family) {
    return kind + "/" + std::string(platform::widgetkit::name(family));
}

// Whether a laid-out view marks anything privacy-sensitive (which redacting would hide).
bool marksPrivacySensitive(const platform::ui::FrameNode& node) {
    // An unset flag counts as not sensitive. The first marked node ends the search; otherwise it
    // goes down through the children, depth first.
    if (const auto* flags = node.modifier<platform::ui::modifier::WidgetFlags>();
        flags != nullptr && flags->privacySensitive.value_or(false)) {
        return true;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const platform::ui::FrameNode& child) { return marksPrivacySensitive(child); });
}

bool lockScreenFamily(WidgetFamily family) {
    return family == WidgetFamily::accessoryCircular || family == WidgetFamily::accessoryRectangular;
}

Json namesOf(const auto& table) {
    Json names = Json::array();
    for (const auto& [value, name] : table) names.push_back(std::string(name));
    return names;
}

// The page looks at everything on one of its devices, and names a widget's family.
RequestRules pageRules(bool tap) {
    RequestRules rules;
    rules.tap = tap;
    rules.device = &defaultDevice();
    return rules;
}

// A version or serial the page sends is a number it was given; anything else is left out, as if
// not sent.
std::optional<std::uint64_t> serialOf(const std::optional<std::string>& text) {
    // Nineteen digits is the longest length that always fits: 9999999999999999999 is below the
    // 64-bit maximum of about 1.8e19, while twenty digits may exceed it and make stoull throw.
    if (!text || text->empty() || text->size() > 19 || text->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoull(*text);
}

} // namespace

// A malformed "v" or "from" is dropped rather than refused, since losing one costs at most the
// held picture or the animation. What to draw goes through decodeRequest.
PictureQuery LivePage::pictureQueryOf(const std::map<std::string, std::string>& parameters) {
    const TextFields fields(parameters);
    PictureQuery query;
    query.version = serialOf(fields.text("v"));
    query.from = serialOf(fields.text("from"));
    if (const auto reduceMotion = fields.flag("reduceMotion")) query.reduceMotion = *reduceMotion;
    query.request = decodeRequest(fields, pageRules(false));
    return query;
}

DrawRequest LivePage::tapRequestOf(const Json& body) {
    if (!body.is_object()) throw Error::invalid({}, "a tap is a JSON object");
    return decodeRequest(JsonFields(body), pageRules(true));
}

void PageVersions::note(const SessionEvent& event) {
    if (const auto* widget = eventWidget(event)) {
        ++widgets_[versionKey(widget->kind, widget->family)];
    } else {
        // An event that concerns no widget moves the one activity counter, so it changes the
        // version of every activity at once.
        ++activity_;
    }
}

// Reads the counter without moving it: call note() with the event first, or this gives the number
// from before the event.
std::uint64_t PageVersions::of(const SessionEvent& event) const {
    const auto* widget = eventWidget(event);
    return widget == nullptr ? activity_ : this->widget(widget->kind, widget->family);
}

std::uint64_t PageVersions::widget(const std::string& kind, WidgetFamily family) const {
    const auto it = widgets_.find(versionKey(kind, family));
    // A widget no event has concerned yet is at version 0; its first event makes it 1.
    return it == widgets_.end() ? 0 : it->second;
}

// Const for its callers, yet the first call fills two mutable caches, the text languages and the
// privacy mark; later calls reuse them.
Json LivePage::state(const std::string& locale) const {
    affinity_.check();
    Json widgets = Json::array();
    for (const auto& widget : session_.widgets()) {
        Json entries = Json::array();
        if (widget.timeline) {
            for (const auto& date : widget.timeline->dates) entries.push_back(date.isoString());
        }
        widgets.push_back(Json::object({
            {"kind", widget.kind()},
            {"name", session_.localizedText(widget.widget->configuration.displayName, locale)},
            {"family", std::string(platform::widgetkit::name(widget.family))},
            {"screen", lockScreenFamily(widget.family) ? "lock" : "home"},
            {"version", versions_.widget(widget.kind(), widget.family)},
            {"entries", std::move(entries)},
            {"shown", widget.shown ? Json(*widget.shown) : Json(nullptr)},
            {"pending", widget.pending},
        }));
    }
    // Newest first, as the lock screen stacks them.
    Json activities = Json::array();
    const Date now = session_.now();
    auto kept = session_.keptActivities();
    // The sort is stable, so activities started at the same moment keep the session's order and do
    // not swap places between two calls.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
    for (const auto& record : kept) {
        activities.push_back(Json::object({
            {"id", record.id},
            {"phase",
             std::string(platform::activitykit::activityPhaseNames.name(platform::activitykit::phase(record, now)))},
            {"island", platform::activitykit::showsInIsland(record, now)},
            {"version", versions_.activity()},
        }));
    }
    Json deviceList = Json::array();
    for (const auto& device : devices()) {
        deviceList.push_back(Json::object({{"id", std::string(device.id)},
                                           {"name", std::string(device.name)},
                                           {"screen", Json::array({device.screen.width, device.screen.height})},
                                           {"scale", device.scale},
                                           {"dynamicIsland", device.dynamicIsland}}));
    }
    // Each locale with the language whose texts it shows: its own, or none (then English texts,
    // with the locale's calendar and numbers).
    if (!textLanguages_) textLanguages_ = session_.textLanguages();
    Json locales = Json::array();
    for (const std::string offered : pageLocales) {
        // "en_GB" is cut at the underscore to "en"; "de" has no separator, so find_first_of gives
        // npos and substr keeps it whole.
        const std::string language = offered.substr(0, offered.find_first_of("_-"));
        const bool hasTexts =
            std::find(textLanguages_->begin(), textLanguages_->end(), language) != textLanguages_->end();
        locales.push_back(Json::object({{"id", offered}, {"texts", hasTexts ? Json(language) : Json(nullptr)}}));
    }
    if (!marksPrivate_) {
        marksPrivate_ = false;
        for (const auto& widget : session_.widgets()) {
            const auto drawn = session_.draw(WidgetTarget{widget.kind(), widget.family});
            if (marksPrivacySensitive(drawn.tree())) marksPrivate_ = true;
        }
    }
    return Json::object({
        {"now", session_.now().isoString()},
        {"widgets", std::move(widgets)},
        {"activities", std::move(activities)},
        {"activityVersion", versions_.activity()},
        {"devices", std::move(deviceList)},
        {"defaultDevice", std::string(defaultDevice().id)},
        {"locales", std::move(locales)},
        {"marksPrivate", *marksPrivate_},
        {"modes", namesOf(platform::widgetkit::widgetRenderingModeNames)},
        {"dynamicTypes", namesOf(platform::ui::dynamicTypeSizeNames)},
    });
}

std::string LivePage::keyOf(const DrawRequest& request) {
    Json key = requestJson(request);
    // Only a tap has a point. Dropping it gives the tap the same key as a picture request for that
    // view, which is how picture() finds what the tap left. A request without a point keeps its
    // "at", so another moment is another key.
    if (request.point) key.erase("at");
    return key.dump();
}

std::uint64_t LivePage::versionOf(const Target& target) const {
    const auto* widget = std::get_if<WidgetTarget>(&target);
    return widget == nullptr ? versions_.activity() : versions_.widget(widget->kind, widget->family);
}

// Stores the drawing unencoded; answer() makes the PNG when it is first needed. This can evict an
// older drawing, so a serial obtained earlier may be gone afterwards, but the one returned is
// present.
std::uint64_t LivePage::draw(const DrawRequest& request, const std::string& key) {
    auto drawn = std::make_shared<const RenderedWidget>(session_.draw(request.target, request.drawing, request.at));
    const auto* target = std::get_if<WidgetTarget>(&request.target);
    const PlacedWidget* widget = target == nullptr ? nullptr : session_.find(target->kind, target->family);
    PagePicture picture;
    picture.size = drawn->canvas();
    picture.runningTimer = drawn->showsRunningTimer();
    picture.pending = widget != nullptr && widget->pending;
    picture.serial = ++serial_;
    // The map is ordered by serial, so its first element is the oldest drawing. With serials 1 to
    // 128 stored, drawing 129 drops 1.
    if (drawn_.size() >= drawnLimit) drawn_.erase(drawn_.begin());
    drawn_[picture.serial] = {key, std::move(drawn), picture, false};
    return picture.serial;
}

// The serial must be in drawn_, or at() throws; callers check with contains() or have just drawn
// it.
PagePicture LivePage::answer(std::uint64_t serial, const PictureQuery& query, const std::string& key) {
    Drawn& to = drawn_.at(serial);
    PagePicture out = to.picture;
    // A picture of another view (another device, mode or moment) does not change into this one,
    // nor does one that looks the same.
    const auto from = query.from ? drawn_.find(*query.from) : drawn_.end();
    // An animation needs a starting picture that is still stored, is not this very drawing, was
    // asked for with the same key and has the same canvas size. Otherwise the plain picture is
    // sent.
    if (from != drawn_.end() && from->first != serial && from->second.key == key &&
        from->second.widget->canvas() == to.widget->canvas()) {
        const auto changed = platform::ui::areaChanged(from->second.widget->displayList(), to.widget->displayList());
        // When no area can be given, the pictures count as different and the change is animated;
        // only an area without width and height falls through to the plain picture.
        if (!changed || changed->size.width > 0 || changed->size.height > 0) {
            const auto frames =
                to.widget->transitionFramesFrom(*from->second.widget, pageTransitionFrames, query.reduceMotion);
            // The first frame is the picture the page shows, already encoded when it looks the same.
            const auto first =
                platform::ui::areaChanged(frames.front().displayList(), from->second.widget->displayList());
            // Here a missing area counts the other way: the stored PNG is reused only if it was
            // encoded and the first frame is known to look the same. Otherwise null is passed.
            const bool known = from->second.encoded && first && first->size.width <= 0 && first->size.height <= 0;
            out.animation = std::make_shared<const std::string>(
                animatedPNG(frames, 1, 0, known ? from->second.picture.png.get() : nullptr));
            return out;
        }
    }
    // `to` refers to the stored entry, so the encoding is kept for later answers. A request
    // answered with an animation returns before this and leaves the entry as it was.
    if (!to.encoded) {
        to.picture.png = std::make_shared<const std::string>(to.widget->png());
        to.encoded = true;
    }
    out.png = to.picture.png;
    return out;
}

// Looks in three places in order: the picture a tap held, the one kept for the current version,
// then a new drawing. If a tap left version 4 and a reload has since made it 5, a page asking with
// "v" 4 still gets the tap's picture, while one asking with 5, or without "v", goes on to the
// current one.
PagePicture LivePage::picture(const PictureQuery& query) {
    affinity_.check();
    const DrawRequest& request = query.request;
    const std::string key = keyOf(request);
    // The picture a tap left, as long as the page asks for its version.
    if (const auto it = held_.find(key);
        it != held_.end() && query.version == it->second.version && drawn_.contains(it->second.serial)) {
        return answer(it->second.serial, query, key);
    }
    const std::uint64_t version = versionOf(request.target);
    if (const auto it = kept_.find(key);
        it != kept_.end() && it->second.version == version && drawn_.contains(it->second.serial)) {
        return answer(it->second.serial, query, key);
    }
    const std::uint64_t serial = draw(request, key);
    // A picture with a running timer is not put in kept_, since its version would stay the same
    // while its looks change. It remains in drawn_, so the next one can still animate from it.
    if (!drawn_.at(serial).picture.runningTimer) {
        // Emptying the whole map costs only redrawing, as its entries merely point to drawings.
        if (kept_.size() >= keptLimit) kept_.clear();
        kept_[key] = {version, serial};
    }
    return answer(serial, query, key);
}

void LivePage::warm() {
    affinity_.check();
    for (const auto& widget : session_.widgets()) {
        // Caught for each widget, so that one with nothing to show does not keep the rest from
        // being warmed. Any other error ends the warming.
        try {
            RenderOptions options;
            options.size = defaultDevice().size(widget.family);
            session_.draw(WidgetTarget{widget.kind(), widget.family}, options).drawInMemory();
        } catch (const Error& e) {
            // Shows nothing yet: nothing to warm.
            if (e.kind() != Error::Kind::notFound) throw;
        }
    }
}

// Needs request.point to be set, as it is dereferenced unchecked. The session may call whenDone
// during its tap() or later, and the order of the steps below makes both cases work.
std::optional<Json> LivePage::tap(const DrawRequest& request, const std::function<void(Json)>& answered) {
    affinity_.check();
    const auto* widget = std::get_if<WidgetTarget>(&request.target);
    // The version of the picture the tap left, known once the tap is done.
    auto version = std::make_shared<std::optional<std::uint64_t>>();
    auto event = std::make_shared<std::optional<Json>>();
    // Passes the answer on only when both the event and the version are known. If the session
    // answers inside tap(), the version is still empty and the call near the end of this method
    // delivers; if it answers later, that call does nothing and whenDone delivers. The slots are
    // shared pointers because whenDone can outlive this method.
    const auto answer = [answered, version, event] {
        if (!*version || !*event) return;
        Json out = **event;
        out["version"] = **version;
        answered(std::move(out));
    };
    const auto whenDone = [event, answer](const events::Tapped& done) {
        *event = eventJson(done);
        answer();
    };
    session_.tap(request.target, *request.point, request.drawing, whenDone);
    // The picture the tap left is drawn now and held at its version: the page shows it before the
    // reload the tap caused, however soon that comes.
    *version = versionOf(request.target);
    // Drawn before anything is answered, so the picture is ready when the page hears of its
    // version. An activity's tap holds no picture.
    if (widget != nullptr) {
        // A held picture lost here, or evicted from drawn_, is not an error: picture() then falls
        // back to the current version.
        if (held_.size() >= keptLimit) held_.clear();
        const std::string key = keyOf(request);
        held_[key] = {**version, draw(request, key)};
    }
    const bool waiting = !*event;
    answer();
    // An activity's tap returns nothing even while its answer is awaited, as there is no held
    // picture to tell of.
    if (widget == nullptr || !waiting) return std::nullopt;
    Json tapping = Json::object({{"at", session_.now().isoString()}, {"event", "tapping"}});
    addTargetJson(request.target, tapping);
    // The same number the final answer will carry, since the version slot is not written again.
    tapping["version"] = **version;
    return tapping;
}

} // namespace host
