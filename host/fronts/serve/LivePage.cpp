#include "host/fronts/serve/LivePage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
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

std::string versionKey(const std::string& kind, WidgetFamily family) {
    return kind + "/" + std::string(platform::widgetkit::name(family));
}

// Whether a laid-out view marks anything privacy-sensitive (which redacting would hide).
bool marksPrivacySensitive(const platform::ui::FrameNode& node) {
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

// The Live Activity's widths on a device; its state is the session's.
ActivityOptions activityOn(const Device& device) {
    ActivityOptions activity;
    activity.width = device.activityWidth;
    activity.compactPieceWidth = device.compactPieceWidth;
    return activity;
}

double coordinate(const Json& value, const char* what) {
    if (!value.is_number()) throw Error::invalid(what, "must be a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw Error::invalid(what, "must be finite");
    return number;
}

} // namespace

PageView readPageView(const std::function<std::optional<std::string>(const char* name)>& parameter) {
    PageView view;
    if (const auto id = parameter("device")) {
        view.device = findDevice(*id);
        if (view.device == nullptr) throw Error::invalid("device", "\"" + *id + "\" is not a device of the page");
    }
    DrawingOptionTexts texts;
    if (const auto v = parameter("mode")) texts.mode = *v;
    if (const auto v = parameter("appearance")) texts.appearance = *v;
    if (const auto v = parameter("dynamicType")) texts.dynamicType = *v;
    if (const auto v = parameter("tint")) texts.tint = *v;
    if (const auto v = parameter("locale"); v && !v->empty()) {
        if (!isLocaleName(*v)) throw Error::invalid("locale", "\"" + *v + "\" is not a locale such as en or de_DE");
        texts.locale = *v;
    }
    if (const auto v = parameter("redacted")) {
        if (*v != "true" && *v != "false") throw Error::invalid("redacted", "must be true or false");
        texts.redacted = *v == "true";
    }
    texts.scale = view.device->scale;
    readDrawingOptions(texts, view.drawing);
    if (const auto v = parameter("at"); v && !v->empty()) {
        view.at = Date::parse(*v);
        if (!view.at) throw Error::invalid("at", "\"" + *v + "\" is not a time");
    }
    return view;
}

void PageVersions::note(const SessionEvent& event) {
    if (event.type == SessionEvent::Type::activity || event.presentation) {
        ++activity_;
        return;
    }
    ++widgets_[versionKey(event.kind, event.family)];
}

std::uint64_t PageVersions::widget(const std::string& kind, WidgetFamily family) const {
    const auto it = widgets_.find(versionKey(kind, family));
    return it == widgets_.end() ? 0 : it->second;
}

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

LivePage::Sized LivePage::targetOf(const PageView& view, const PictureRequest& request) {
    Sized sized;
    sized.options = view.drawing;
    if (request.kind == liveActivityKind()) {
        const auto presentation = activityPresentationNames.parse(request.presentation);
        if (!presentation) {
            throw Error::invalid("presentation",
                                 "\"" + request.presentation + "\" is not lockScreen, expanded, compact or minimal");
        }
        if (*presentation != ActivityPresentationKind::lockScreen && !view.device->dynamicIsland) {
            throw Error::notFound("the " + std::string(view.device->name) + " has no Dynamic Island");
        }
        sized.target =
            ActivityTarget{*presentation, request.activity.empty() ? std::nullopt : std::optional(request.activity)};
        sized.options.activity = activityOn(*view.device);
        return sized;
    }
    const auto parsed = platform::widgetkit::parseWidgetFamily(request.family);
    if (!parsed) throw Error::invalid("family", "\"" + request.family + "\" is not a widget family");
    sized.target = WidgetTarget{request.kind, *parsed};
    sized.options.size = view.device->size(*parsed);
    return sized;
}

std::string LivePage::keyOf(const PageView& view, const PictureRequest& request) {
    const RenderOptions& d = view.drawing;
    std::ostringstream key;
    key << request.kind << '|' << request.family << '|' << request.presentation << '|' << request.activity << '|'
        << view.device->id << '|' << platform::widgetkit::widgetRenderingModeNames.name(d.mode) << '|'
        << static_cast<int>(d.appearance) << '|' << platform::ui::dynamicTypeSizeNames.name(d.dynamicType) << '|'
        << d.locale << '|' << d.redacted << '|'
        << (d.tint
                ? std::to_string(d.tint->red) + "," + std::to_string(d.tint->green) + "," + std::to_string(d.tint->blue)
                : "white")
        << '|' << (view.at ? view.at->isoString() : "now");
    return key.str();
}

std::uint64_t LivePage::versionOf(const Target& target) const {
    const auto* widget = std::get_if<WidgetTarget>(&target);
    return widget == nullptr ? versions_.activity() : versions_.widget(widget->kind, widget->family);
}

std::uint64_t LivePage::draw(const PageView& view, const Sized& sized, const std::string& key) {
    auto drawn = std::make_shared<const RenderedWidget>(session_.draw(sized.target, sized.options, view.at));
    const auto* target = std::get_if<WidgetTarget>(&sized.target);
    const PlacedWidget* widget = target == nullptr ? nullptr : session_.find(target->kind, target->family);
    PagePicture picture;
    picture.size = drawn->canvas();
    picture.runningTimer = drawn->showsRunningTimer();
    picture.pending = widget != nullptr && widget->pending;
    picture.serial = ++serial_;
    if (drawn_.size() >= drawnLimit) drawn_.erase(drawn_.begin());
    drawn_[picture.serial] = {key, std::move(drawn), picture, false};
    return picture.serial;
}

PagePicture LivePage::answer(std::uint64_t serial, const PictureRequest& request, const std::string& key) {
    Drawn& to = drawn_.at(serial);
    PagePicture out = to.picture;
    // A picture of another view (another device, mode or moment) does not change into this one,
    // nor does one that looks the same.
    const auto from = request.from ? drawn_.find(*request.from) : drawn_.end();
    if (from != drawn_.end() && from->first != serial && from->second.key == key &&
        from->second.widget->canvas() == to.widget->canvas()) {
        const auto changed = platform::ui::areaChanged(from->second.widget->displayList(), to.widget->displayList());
        if (!changed || changed->size.width > 0 || changed->size.height > 0) {
            const auto frames =
                to.widget->transitionFramesFrom(*from->second.widget, pageTransitionFrames, request.reduceMotion);
            // The first frame is the picture the page shows, already encoded when it looks the same.
            const auto first =
                platform::ui::areaChanged(frames.front().displayList(), from->second.widget->displayList());
            const bool known = from->second.encoded && first && first->size.width <= 0 && first->size.height <= 0;
            out.animation = std::make_shared<const std::string>(
                animatedPNG(frames, 1, 0, known ? from->second.picture.png.get() : nullptr));
            return out;
        }
    }
    if (!to.encoded) {
        to.picture.png = std::make_shared<const std::string>(to.widget->png());
        to.encoded = true;
    }
    out.png = to.picture.png;
    return out;
}

PagePicture LivePage::picture(const PageView& view, const PictureRequest& request) {
    affinity_.check();
    const Sized sized = targetOf(view, request);
    const std::string key = keyOf(view, request);
    // The picture a tap left, as long as the page asks for its version.
    if (const auto it = held_.find(key);
        it != held_.end() && request.version == it->second.version && drawn_.contains(it->second.serial)) {
        return answer(it->second.serial, request, key);
    }
    const std::uint64_t version = versionOf(sized.target);
    if (const auto it = kept_.find(key);
        it != kept_.end() && it->second.version == version && drawn_.contains(it->second.serial)) {
        return answer(it->second.serial, request, key);
    }
    const std::uint64_t serial = draw(view, sized, key);
    if (!drawn_.at(serial).picture.runningTimer) {
        if (kept_.size() >= keptLimit) kept_.clear();
        kept_[key] = {version, serial};
    }
    return answer(serial, request, key);
}

void LivePage::warm() {
    affinity_.check();
    const PageView view;
    for (const auto& widget : session_.widgets()) {
        try {
            PictureRequest request;
            request.kind = widget.kind();
            request.family = std::string(platform::widgetkit::name(widget.family));
            const Sized sized = targetOf(view, request);
            session_.draw(sized.target, sized.options).drawInMemory();
        } catch (const Error& e) {
            // Shows nothing yet: nothing to warm.
            if (e.kind() != Error::Kind::notFound) throw;
        }
    }
}

std::optional<Json> LivePage::tap(const Json& body, const std::function<void(Json)>& answered) {
    affinity_.check();
    if (!body.is_object()) throw Error::invalid({}, "a tap is a JSON object");
    const auto text = [&](const char* key) -> std::optional<std::string> {
        // "at" is the point tapped: a tap acts on what shows now, whatever moment the page looks at.
        if (std::string_view(key) == "at") return std::nullopt;
        const auto it = body.find(key);
        if (it == body.end() || it->is_null()) return std::nullopt;
        if (it->is_string()) return it->get<std::string>();
        if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
        throw Error::invalid(key, "must be a string");
    };
    const PageView view = readPageView(text);
    const auto at = body.find("at");
    if (at == body.end() || !at->is_array() || at->size() != 2) {
        throw Error::invalid("at", "must be [x, y] in points");
    }
    const platform::ui::Point point{coordinate((*at)[0], "x"), coordinate((*at)[1], "y")};
    PictureRequest request;
    request.kind = text("kind").value_or("");
    request.family = text("family").value_or("");
    request.presentation = text("presentation").value_or(request.kind == liveActivityKind() ? "lockScreen" : "");
    request.activity = text("activity").value_or("");
    const Sized sized = targetOf(view, request);
    const auto* widget = std::get_if<WidgetTarget>(&sized.target);
    // The version of the picture the tap left, known once the tap is done.
    auto version = std::make_shared<std::optional<std::uint64_t>>();
    auto event = std::make_shared<std::optional<Json>>();
    const auto answer = [answered, version, event] {
        if (!*version || !*event) return;
        Json out = **event;
        out["version"] = **version;
        answered(std::move(out));
    };
    const auto whenDone = [event, answer](const SessionEvent& done) {
        *event = eventJson(done);
        answer();
    };
    session_.tap(sized.target, point, sized.options, whenDone);
    // The picture the tap left is drawn now and held at its version: the page shows it before the
    // reload the tap caused, however soon that comes.
    *version = versionOf(sized.target);
    if (widget != nullptr) {
        if (held_.size() >= keptLimit) held_.clear();
        const std::string key = keyOf(view, request);
        held_[key] = {**version, draw(view, sized, key)};
    }
    const bool waiting = !*event;
    answer();
    if (widget == nullptr || !waiting) return std::nullopt;
    Json tapping = Json::object({{"at", session_.now().isoString()}, {"event", "tapping"}});
    addTargetJson(sized.target, tapping);
    tapping["version"] = **version;
    return tapping;
}

} // namespace host
