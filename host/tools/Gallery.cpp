#include "host/tools/Gallery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "host/core/WidgetHost.h"
#include "host/tools/LocaleCalendars.h"
#include "host/tools/StoreCopy.h"
#include "host/tools/Workers.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Markup.h"
#include "platform/foundation/WholeFile.h"
#include "platform/store/MemoryUserDefaults.h"

namespace host {

using platform::foundation::Error;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

// One still picture: what to draw and what to say of it. `rows` has the title of each row that
// shows it, for the manifest, and `canvas` stays empty until drawPictures hears the size back from
// a worker.
struct Picture {
    std::string file;
    RenderOptions options;
    Json variant;
    std::string caption;
    std::vector<std::string> rows;
    platform::ui::Size canvas;
};

// A change between two entries, animated as the platform animates it: from the picture `from`
// to `to`, each drawn from a copy of the gallery's store as `before` and `after` leave it (the
// store itself without them). Its moment half way is a picture of its own, which snapshots hold.
struct Change {
    std::string name;
    std::string caption;
    Json variant;
    RenderOptions from, to;
    std::function<void(platform::store::UserDefaults&)> before, after;
    std::string row;
    platform::ui::Size canvas;
    // Whether the two pictures differ: a change that shows nothing is left out.
    bool shown = false;
    std::string file() const { return name + ".png"; }
    std::string halfWay() const { return name + "-p50.png"; }
};

struct Row {
    std::string title;
    // The contents' entry: what the row belongs to (a widget's kind, the Live Activity) and what
    // it shows of it, in a word or two.
    std::string group, label;
    // Indices into the sheet's lists rather than pointers, because those vectors still grow, and
    // may move their elements, while rows are being planned.
    std::vector<std::size_t> pictures;
    std::vector<std::size_t> changes;
};

void requireLocale(const std::string& locale) {
    if (!isLocaleName(locale)) throw Error::invalid("locale", "\"" + locale + "\" is not a locale such as en or de_DE");
}

class Sheet {
public:
    std::size_t row(std::string group, std::string label, std::string title) {
        rows_.push_back({std::move(title), std::move(group), std::move(label), {}, {}});
        return rows_.size() - 1;
    }

    // A picture in a row; a variant drawn for an earlier row is shown again, not drawn again.
    void add(std::size_t row, const RenderOptions& options, const std::string& name, Json variant,
             std::string caption) {
        const std::string file = name + ".png";
        // The index is the one a new picture would get. When the file name is known, emplace keeps
        // the old index and the options, variant and caption passed in are dropped, so the first
        // caption stays. A name must therefore tell apart everything that makes two pictures
        // differ.
        auto [it, isNew] = byFile_.emplace(file, pictures_.size());
        if (isNew) pictures_.push_back({file, options, std::move(variant), std::move(caption), {}, {}});
        Picture& picture = pictures_[it->second];
        picture.rows.push_back(rows_[row].title);
        rows_[row].pictures.push_back(it->second);
    }

    void addChange(std::size_t row, Change change) {
        change.row = rows_[row].title;
        // The index is taken before the change is appended. Changes are not looked up by name as
        // pictures are, so their names must differ, or one's files would overwrite the other's.
        rows_[row].changes.push_back(changes_.size());
        changes_.push_back(std::move(change));
    }

    std::vector<Picture>& pictures() { return pictures_; }
    const std::vector<Picture>& pictures() const { return pictures_; }
    std::vector<Change>& changes() { return changes_; }
    const std::vector<Change>& changes() const { return changes_; }
    const std::vector<Row>& rows() const { return rows_; }
    // The changes that show anything (known once settled).
    std::size_t shownChanges() const {
        return static_cast<std::size_t>(
            std::count_if(changes_.begin(), changes_.end(), [](const Change& c) { return c.shown; }));
    }

private:
    std::vector<Picture> pictures_;
    std::vector<Change> changes_;
    std::vector<Row> rows_;
    std::map<std::string, std::size_t> byFile_;
};

std::string familyName(WidgetFamily family) {
    return std::string(platform::widgetkit::name(family));
}

// The variant as the manifest states it. widgetName takes its mode, appearance and Dynamic Type
// from here, so file names and manifest use the same words.
Json widgetVariant(const RenderOptions& o) {
    return Json::object({{"kind", o.kind},
                         {"family", familyName(o.family)},
                         {"mode", std::string(platform::widgetkit::widgetRenderingModeNames.name(o.mode))},
                         {"appearance", o.appearance == platform::ui::Appearance::dark ? "dark" : "light"},
                         {"dynamicType", std::string(platform::ui::dynamicTypeSizeNames.name(o.dynamicType))},
                         {"locale", o.locale},
                         {"entry", o.entry}});
}

// What a caption says of every picture: family (or presentation), mode, appearance, Dynamic Type
// and locale, whichever of them the row varies.
std::string variantCaption(const std::string& shape, const RenderOptions& o) {
    return shape + " \u00b7 " + std::string(platform::widgetkit::widgetRenderingModeNames.name(o.mode)) + " \u00b7 " +
           (o.appearance == platform::ui::Appearance::dark ? "dark" : "light") + " \u00b7 " +
           std::string(platform::ui::dynamicTypeSizeNames.name(o.dynamicType)) + " \u00b7 " + o.locale;
}

// Holds every member of the variant, which is what lets Sheet::add take an equal name for an equal
// picture; an option that rows come to vary must be added here too. A name ends like
// "-dark-xxLarge-en-e3" for entry 3. The scale is left out because it is the same for the whole
// gallery.
std::string widgetName(const RenderOptions& o) {
    const auto v = widgetVariant(o);
    return o.kind + "-" + familyName(o.family) + "-" + v["mode"].get<std::string>() + "-" +
           v["appearance"].get<std::string>() + "-" + v["dynamicType"].get<std::string>() + "-" + o.locale + "-e" +
           std::to_string(o.entry);
}

// The Live Activity's states worth seeing: paused, live, stale, and a total past 100 minutes.
struct ActivityState {
    std::string name;
    // What its row shows.
    std::string title;
    ActivityOptions options;
};

std::vector<ActivityState> activityStates(platform::foundation::Date now) {
    metronome::ContentState paused;
    paused.bpm = 120;
    paused.timeSignatureTop = 4;
    paused.timeSignatureBottom = 4;
    paused.accents = {metronome::LiveActivityAccentKind::hardDownbeat, metronome::LiveActivityAccentKind::beat,
                      metronome::LiveActivityAccentKind::beat, metronome::LiveActivityAccentKind::beat};
    paused.dailyTotalFrozenSeconds = 754;
    auto live = paused;
    live.isPlaying = true;
    live.dailyTotalStart = now + -754.0;
    auto overflowing = live;
    overflowing.dailyTotalFrozenSeconds = 6125;
    overflowing.dailyTotalStart = now + -6125.0;
    return {{"paused", "Live Activity, paused: today's total stands at 12:34", {paused, false}},
            {"live", "Live Activity, playing: today's total counts up from 12:34", {live, false}},
            {"stale",
             "Live Activity, playing but stale (the app stopped updating it): drawn paused, the total standing",
             {live, true}},
            {"overflowing",
             "Live Activity, playing with today's total past 100 minutes (102:05): the timer keeps the width of "
             "99:59 and shrinks to fit it, never losing a digit",
             {overflowing, false}}};
}

// Turns a failed write into an exception, so the gallery ends with an error rather than with a
// picture or page missing.
void writeFile(const std::filesystem::path& file, const std::string& text) {
    if (!platform::foundation::writeWholeFile(file, text)) throw Error::failed("cannot write " + file.string());
}

} // namespace

// Reads back the "set" that manifestJson writes. A member that is missing or of the wrong type
// makes `at` or `get` throw, and the whole set is then given up as nullopt rather than returned in
// part. The names are not judged here, which is readGallerySet's part, and `workers` is not in the
// manifest, so it keeps its default.
std::optional<GallerySet> gallerySetOf(const Json& manifest) {
    try {
        const Json& set = manifest.at("set");
        GallerySet out;
        out.locales = set.at("locales").get<std::vector<std::string>>();
        out.dynamicTypes = set.at("dynamicTypes").get<std::vector<std::string>>();
        out.modes = set.at("modes").get<std::vector<std::string>>();
        out.scale = set.at("scale").get<double>();
        const Json& length = set.at("filmstripLength");
        // Checked before the conversion, which would hide both cases: 2.5 would be cut to 2, and
        // -1 would become a huge unsigned length.
        if (!length.is_number_integer() || length.get<std::int64_t>() < 0) return std::nullopt;
        out.filmstripLength = static_cast<std::size_t>(length.get<std::int64_t>());
        out.sample = set.at("sample").get<bool>();
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The set's names as values, judged before anything is drawn.
struct GalleryChoices {
    std::vector<platform::widgetkit::WidgetRenderingMode> modes;
    std::vector<platform::ui::DynamicTypeSize> categories;
};

GalleryChoices readGallerySet(const GallerySet& set) {
    GalleryChoices choices;
    for (const auto& m : set.modes) choices.modes.push_back(readMode(m));
    for (const auto& c : set.dynamicTypes) choices.categories.push_back(readDynamicType(c));
    for (const auto& locale : set.locales) requireLocale(locale);
    // planSheet takes the first locale for the pictures that do not vary it, and front() on an
    // empty list is undefined. Without modes or categories their rows would have no pictures.
    if (set.locales.empty() || choices.modes.empty() || choices.categories.empty()) {
        throw Error::invalid({}, "give at least one locale, mode and Dynamic Type category");
    }
    // Put as the negation of the valid range so that a NaN is refused as well: its comparisons are
    // false, where a test for `scale <= 0 || scale > 4` would let it through.
    if (!(set.scale > 0 && set.scale <= 4)) throw Error::invalid("scale", "must be more than 0 and at most 4");
    return choices;
}

// The changes a widget's entries make in a family, into `row`: the tempo up and down, playing
// started and stopped, a preset removed, and the timeline's first midnight or else its next
// entry. Those that change nothing in its picture are left out when drawn.
void planChanges(Sheet& sheet, std::size_t row, const HostedWidget& widget, const RenderOptions& base,
                 const HostedTimeline& timeline, const metronome::Services& services) {
    using Snapshot = metronome::MetronomeWidgetSnapshot;
    using Edit = std::function<void(platform::store::UserDefaults&)>;
    const auto& kind = widget.configuration.kind;
    // The stored snapshot as `change` leaves it; nothing without one.
    const auto snapshot = [](std::function<void(Snapshot&)> change) -> Edit {
        return [change = std::move(change)](platform::store::UserDefaults& store) {
            const metronome::MetronomeWidgetStore widgetStore(store);
            auto stored = widgetStore.readSnapshot();
            if (!stored) return;
            change(*stored);
            requireCopied(widgetStore.writeSnapshot(*stored));
        };
    };
    const auto tempo = [&](int bpm) { return snapshot([bpm](Snapshot& s) { s.bpm = bpm; }); };
    const auto playing = [&](bool on) { return snapshot([on](Snapshot& s) { s.isPlaying = on; }); };
    const auto add = [&](const std::string& name, std::string caption, RenderOptions from, RenderOptions to,
                         Edit before, Edit after) {
        Change change;
        change.name = kind + "-" + familyName(base.family) + "-change-" + name + "-" + base.locale;
        change.caption = std::move(caption) + " \u00b7 " + variantCaption(familyName(base.family), base);
        change.variant = widgetVariant(base);
        change.variant.erase("entry");
        change.variant["change"] = name;
        change.from = std::move(from);
        change.to = std::move(to);
        change.before = std::move(before);
        change.after = std::move(after);
        sheet.addChange(row, std::move(change));
    };
    add("tempo-up", "tempo up, 120 to 121: the digit that changed rolls up", base, base, tempo(120), tempo(121));
    add("tempo-down", "tempo down, 100 to 99: the digits roll down, the leading one leaves", base, base, tempo(100),
        tempo(99));
    add("play", "stopped to playing: the toggle is replaced", base, base, playing(false), playing(true));
    add("stop", "playing to stopped", base, base, playing(true), playing(false));
    add("presets", "the first preset removed: the list closes up", base, base, nullptr, snapshot([](Snapshot& s) {
            if (!s.presets.empty()) s.presets.erase(s.presets.begin());
            if (s.totalPresetCount > 0) --s.totalPresetCount;
        }));

    // The timeline's first midnight, a new day; while a practice run goes on, its entries count
    // its minutes, so the day's turn is the one of the same store without the run.
    const auto& calendar = services.calendars.current();
    const auto startsADay = [&](platform::foundation::Date date) {
        const auto start = calendar.startOfDay(date);
        return start && std::abs(date.timeIntervalSince(*start)) < 0.5;
    };
    const auto firstMidnight = [&](const HostedTimeline& entries) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
            if (startsADay(entries.dates[i + 1])) return i;
        }
        return std::nullopt;
    };
    const auto at = [](const HostedTimeline& entries, std::size_t i) {
        return entries.dates[i].isoString().substr(11, 5) + " UTC";
    };
    const auto turn = [&](std::size_t from, const HostedTimeline& entries, const Edit& edit) {
        auto first = base, second = base;
        first.entry = from;
        second.entry = from + 1;
        add("midnight",
            "midnight, a new day: entry " + std::to_string(from) + " to " + std::to_string(from + 1) + ", at " +
                at(entries, from + 1),
            first, second, edit, edit);
    };
    if (const auto from = firstMidnight(timeline)) {
        turn(*from, timeline, nullptr);
        return;
    }
    const Edit withoutRun = [](platform::store::UserDefaults& store) {
        requireCopied(store.remove(metronome::StoreKeys::practiceLiveStartedAt));
        requireCopied(store.remove(metronome::StoreKeys::practiceLiveHeartbeatAt));
    };
    platform::store::MemoryUserDefaults store;
    copyStore(services.appGroup, store);
    withoutRun(store);
    const metronome::Services resting{
        services.clock, store, services.notifyCenter, services.widgetCenter, services.mainActor, services.calendars};
    platform::widgetkit::TimelineProviderContext context;
    context.family = base.family;
    const auto restingTimeline = widget.request(resting, platform::widgetkit::TimelineRequest::timeline, context);
    if (const auto from = firstMidnight(restingTimeline)) turn(*from, restingTimeline, withoutRun);
}

// Plans the rows of each surface of the bundle into the sheet.
class SheetPlan {
public:
    SheetPlan(Sheet& sheet, const GallerySet& set, const GalleryChoices& choices, const metronome::Services& services)
        : sheet_(sheet), set_(set), choices_(choices), services_(services) {}

    // A widget's rows: its families, looks, Dynamic Type, locales, timeline and changes.
    void operator()(const HostedWidget& widget) const {
        const auto& kind = widget.configuration.kind;
        const auto& families = widget.configuration.supportedFamilies;
        const auto familyRow = sheet_.row(kind, "families", kind + ": each family it offers");
        for (const auto family : families) {
            const auto o = base(widget, family);
            add(familyRow, o, variantCaption(familyName(family), o));
        }
        const auto looks = sheet_.row(kind, "modes",
                                      kind + ": each rendering mode (the lock screen's vibrant over its "
                                             "wallpaper), light and dark");
        for (const auto family : families) {
            for (const auto mode : choices_.modes) {
                for (const auto appearance : {platform::ui::Appearance::light, platform::ui::Appearance::dark}) {
                    auto o = base(widget, family);
                    o.mode = mode;
                    o.appearance = appearance;
                    add(looks, o, variantCaption(familyName(family), o));
                }
            }
        }
        const auto sizes = sheet_.row(kind, "Dynamic Type", kind + ": each Dynamic Type size");
        for (const auto family : families) {
            for (const auto category : choices_.categories) {
                auto o = base(widget, family);
                o.dynamicType = category;
                add(sizes, o, variantCaption(familyName(family), o));
            }
        }
        const auto locales = sheet_.row(kind, "locales", kind + ": each locale, its texts in its calendar");
        for (const auto family : families) {
            for (const auto& locale : set_.locales) {
                auto o = base(widget, family);
                o.locale = locale;
                add(locales, o, variantCaption(familyName(family), o));
            }
        }
        filmstrip(widget);
        const auto changes = sheet_.row(kind, "changes",
                                        kind + ": changes between entries, as the platform animates them (each end "
                                               "held a second)");
        for (const auto shown : families)
            planChanges(sheet_, changes, widget, base(widget, shown), timeline(widget, shown), services_);
    }

    // The Live Activity's rows: its presentations in each state, then playing started in each.
    void operator()(const HostedActivity& activity) const {
        const auto states = activityStates(services_.clock.now());
        for (const auto& [stateName, title, state] : states) {
            const auto row = sheet_.row("Live Activity", stateName, title);
            for (const auto presentation : activity.presentations) {
                auto o = base(activity, state, presentation);
                const std::string name(activityPresentationNames.name(presentation));
                std::string file = activity.kind + "-";
                file.append(name).append("-").append(stateName).append("-").append(o.locale);
                std::string shape = name;
                shape.append(" \u00b7 ").append(stateName);
                std::string caption = variantCaption(shape, o);
                sheet_.add(
                    row, o, file,
                    Json::object(
                        {{"kind", activity.kind}, {"presentation", name}, {"state", stateName}, {"locale", o.locale}}),
                    std::move(caption));
            }
        }
        const auto changes =
            sheet_.row("Live Activity", "changes", "Live Activity: paused to playing, as the platform animates it");
        for (const auto presentation : activity.presentations) {
            const auto o = base(activity, states[0].options, presentation);
            const std::string name(activityPresentationNames.name(presentation));
            Change change;
            change.name = activity.kind + "-" + name + "-change-play-" + o.locale;
            change.caption = "paused to playing \u00b7 " + variantCaption(name, o);
            change.variant = widgetVariant(o);
            change.variant.erase("family");
            change.variant.erase("entry");
            change.variant["presentation"] = name;
            change.variant["change"] = "play";
            change.from = o;
            change.to = o;
            change.to.activity->state = states[1].options.state;
            sheet_.addChange(changes, std::move(change));
        }
    }

private:
    RenderOptions base(const HostedWidget& widget, WidgetFamily family) const {
        RenderOptions o;
        o.kind = widget.configuration.kind;
        o.family = family;
        o.locale = set_.locales.front();
        o.scale = set_.scale;
        return o;
    }

    RenderOptions base(const HostedActivity& activity, const ActivityOptions& state,
                       ActivityPresentationKind presentation) const {
        RenderOptions o;
        o.kind = activity.kind;
        o.locale = set_.locales.front();
        o.scale = set_.scale;
        o.activity = state;
        o.activity->presentation = presentation;
        return o;
    }

    void add(std::size_t row, const RenderOptions& o, const std::string& caption) const {
        sheet_.add(row, o, widgetName(o), widgetVariant(o), caption);
    }

    HostedTimeline timeline(const HostedWidget& widget, WidgetFamily family) const {
        platform::widgetkit::TimelineProviderContext context;
        context.family = family;
        return widget.request(services_, platform::widgetkit::TimelineRequest::timeline, context);
    }

    // The timeline's entries in the widget's first family, as the day goes on.
    void filmstrip(const HostedWidget& widget) const {
        const auto& kind = widget.configuration.kind;
        const auto film = sheet_.row(kind, "timeline", kind + ": the timeline's entries, as the day goes on");
        const auto family = widget.configuration.supportedFamilies.front();
        const auto entries = timeline(widget, family);
        for (std::size_t i = 0; i < std::min(entries.size(), set_.filmstripLength); ++i) {
            auto o = base(widget, family);
            o.entry = i;
            add(film, o,
                "entry " + std::to_string(i) + " from " + entries.dates[i].isoString().substr(11, 5) + " UTC \u00b7 " +
                    variantCaption(familyName(family), o));
        }
    }

    Sheet& sheet_;
    const GallerySet& set_;
    const GalleryChoices& choices_;
    const metronome::Services& services_;
};

// Every picture of the sheet, in its rows: each widget's families, looks, Dynamic Type, locales and
// timeline, then the Live Activity's presentations in each state, in the bundle's order.
Sheet planSheet(const GallerySet& set, const GalleryChoices& choices, const metronome::Services& services) {
    Sheet sheet;
    const SheetPlan plan(sheet, set, choices, services);
    for (const auto& surface : hostedSurfaces()) std::visit(plan, surface);
    return sheet;
}

// The frames of a change in the gallery: about 34 a second.
constexpr std::size_t galleryChangeFrames = 12;

// The services with a copy of the gallery's store in `store` as `edit` leaves it, read in the
// calendar of `locale` (made into `calendars`); the gallery's own without an edit.
metronome::Services editedServices(const std::function<void(platform::store::UserDefaults&)>& edit,
                                   const metronome::Services& services, const LocaleCalendars& gallery,
                                   const std::string& locale, platform::store::MemoryUserDefaults& store,
                                   std::optional<LocaleCalendars>& calendars) {
    if (!edit) return gallery.servicesFor(locale);
    copyStore(services.appGroup, store);
    edit(store);
    calendars.emplace(services, std::vector<std::string>{locale}, &store);
    return calendars->servicesFor(locale);
}

// A change's two ends, drawn from the gallery's store as each end's edit leaves it.
struct ChangeEnds {
    platform::store::MemoryUserDefaults beforeStore, afterStore;
    std::optional<LocaleCalendars> beforeCalendars, afterCalendars;
    RenderedWidget from, to;

    ChangeEnds(const Change& change, const metronome::Services& services, const LocaleCalendars& calendars,
               const std::shared_ptr<const DrawingResources>& resources)
        : from(change.from,
               editedServices(change.before, services, calendars, change.to.locale, beforeStore, beforeCalendars),
               resources),
          to(change.to, editedServices(change.after, services, calendars, change.to.locale, afterStore, afterCalendars),
             resources) {}

    // Whether the change shows anything: both ends of one size, something moving between them.
    bool shows() const {
        if (from.canvas() != to.canvas()) return false;
        const auto changed = platform::ui::areaChanged(from.displayList(), to.displayList());
        return !changed || changed->size.width > 0;
    }
};

// Which changes of the sheet show anything, and their size, before any is drawn: the gallery
// knows how many pictures it draws before it draws them.
void settleChanges(Sheet& sheet, const GallerySet& set, const metronome::Services& services) {
    std::shared_ptr<const DrawingResources> resources;
    const LocaleCalendars calendars(services, set.locales);
    auto& changes = sheet.changes();
    forEachInWorkers(
        changes.size(), set.workers,
        [&](std::size_t i) -> std::string {
            if (!resources) resources = std::make_shared<const DrawingResources>();
            const ChangeEnds ends(changes[i], services, calendars, resources);
            if (!ends.shows()) return "";
            char size[64];
            std::snprintf(size, sizeof size, "%.17g %.17g", ends.to.canvas().width, ends.to.canvas().height);
            return size;
        },
        [&](std::size_t i, const std::string& size) {
            auto& change = changes[i];
            change.shown = !size.empty();
            if (change.shown) std::sscanf(size.c_str(), "%lf %lf", &change.canvas.width, &change.canvas.height);
        });
}

// Draws each change the sheet shows into `out`: its animation, and its moment half way.
void drawChanges(const Sheet& sheet, const GallerySet& set, const metronome::Services& services,
                 const std::filesystem::path& out, const std::function<void(std::size_t done)>& progress) {
    std::shared_ptr<const DrawingResources> resources;
    const LocaleCalendars calendars(services, set.locales);
    std::vector<const Change*> shown;
    for (const auto& change : sheet.changes()) {
        if (change.shown) shown.push_back(&change);
    }
    forEachInWorkers(
        shown.size(), set.workers,
        [&](std::size_t i) -> std::string {
            const Change& change = *shown[i];
            if (!resources) resources = std::make_shared<const DrawingResources>();
            const ChangeEnds ends(change, services, calendars, resources);
            writeFile(out / change.file(),
                      animatedPNG(ends.to.transitionFramesFrom(ends.from, galleryChangeFrames, false), 0, 1));
            RenderedWidget halfWay = ends.to;
            halfWay.transitionFrom(ends.from, 0.5, false);
            halfWay.write(out / change.halfWay());
            return "";
        },
        // Two pictures each.
        [&](std::size_t i, const std::string&) { progress(2 * (i + 1)); });
}

// Draws each picture of the sheet into `out`, in the calendar of its locale, and notes its size.
void drawPictures(Sheet& sheet, const GallerySet& set, const metronome::Services& services,
                  const std::filesystem::path& out, const std::function<void(std::size_t, std::size_t)>& progress) {
    // The error code just keeps this call from throwing; the test that follows decides, so a
    // folder that already exists is fine. drawChanges writes to the same folder without making it,
    // so the pictures have to come first.
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (!std::filesystem::is_directory(out)) throw Error::failed("cannot make the folder " + out.string());
    // Made by each worker for itself (see forEachInWorkers): the text stack runs threads of its own.
    std::shared_ptr<const DrawingResources> resources;
    const LocaleCalendars calendars(services, set.locales);
    auto& pictures = sheet.pictures();
    // Each worker draws its pictures into their files and says each one's size.
    forEachInWorkers(
        pictures.size(), set.workers,
        [&](std::size_t i) {
            const auto& picture = pictures[i];
            // A worker's first picture loads the resources, and its later ones reuse them.
            if (!resources) resources = std::make_shared<const DrawingResources>();
            const RenderedWidget drawn(picture.options, calendars.servicesFor(picture.options.locale), resources);
            drawn.write(out / picture.file);
            char size[64];
            std::snprintf(size, sizeof size, "%.17g %.17g", drawn.canvas().width, drawn.canvas().height);
            return std::string(size);
        },
        [&](std::size_t i, const std::string& size) {
            // Reads the two numbers written above in the same order, width and then height. The
            // manifest and the page take their sizes from here.
            std::sscanf(size.c_str(), "%lf %lf", &pictures[i].canvas.width, &pictures[i].canvas.height);
            if (progress) progress(i + 1, pictures.size());
        });
}

// manifest.json: the set, and every picture with its variant, size and rows.
Json manifestJson(const Sheet& sheet, const GallerySet& set, const metronome::Services& services) {
    const auto& pictures = sheet.pictures();
    Json manifest = Json::object();
    manifest["drawnAt"] = services.clock.now().isoString();
    manifest["scale"] = set.scale;
    // gallerySetOf reads these members by the same names and types. A member renamed or left out
    // here alone would make it return nothing for a new manifest.
    manifest["set"] = Json::object({{"locales", set.locales},
                                    {"dynamicTypes", set.dynamicTypes},
                                    {"modes", set.modes},
                                    {"scale", set.scale},
                                    {"filmstripLength", set.filmstripLength},
                                    {"sample", set.sample}});
    Json list = Json::array();
    for (const auto& picture : pictures) {
        // Starts from the variant, so an item has what was drawn and where it is side by side.
        // Changes below are built in the same way.
        Json item = picture.variant;
        item["file"] = picture.file;
        item["width"] = picture.canvas.width;
        item["height"] = picture.canvas.height;
        item["rows"] = picture.rows;
        list.push_back(std::move(item));
    }
    // Each change shown: its animation, and its moment half way as a picture like any other.
    Json changes = Json::array();
    for (const auto& change : sheet.changes()) {
        // A change that was not shown has no files, so listing it would name pictures that do not
        // exist.
        if (!change.shown) continue;
        Json item = change.variant;
        item["file"] = change.file();
        item["frames"] = galleryChangeFrames;
        item["width"] = change.canvas.width;
        item["height"] = change.canvas.height;
        item["halfWay"] = change.halfWay();
        changes.push_back(item);
        Json still = change.variant;
        // The progress, together with the variant's "change", tells this still from an ordinary
        // picture. With it the list is as long as the number drawGallery returns: 100 pictures and
        // 7 changes shown make 107 items.
        still["progress"] = 0.5;
        still["file"] = change.halfWay();
        still["width"] = change.canvas.width;
        still["height"] = change.canvas.height;
        still["rows"] = Json::array({change.row});
        list.push_back(std::move(still));
    }
    manifest["pictures"] = std::move(list);
    manifest["changes"] = std::move(changes);
    return manifest;
}

// A picture of the page with its caption, in points; a lock-screen one over its wallpaper.
std::string figureHtml(const std::string& file, platform::ui::Size canvas, const std::string& caption, bool lock) {
    // Escaped once and used twice, as the image's alternative text and as the visible caption. The
    // file name is escaped too, since it is built from kinds and locales.
    const auto text = platform::foundation::escapedMarkup(caption);
    char size[64];
    // Given in points rather than pixels, so a picture is as large on the page at scale 3 as at
    // scale 1.
    std::snprintf(size, sizeof size, "width=\"%g\" height=\"%g\"", canvas.width, canvas.height);
    return std::string(lock ? "<figure class=\"lock\"><img src=\"" : "<figure><img src=\"") +
           platform::foundation::escapedMarkup(file) + "\" " + size + " alt=\"" + text + "\"><figcaption>" + text +
           "</figcaption></figure>\n";
}

// What the gallery holds, as the page says it: "137 pictures: 120 stills (17 of them a change
// half way) and 17 changes, animated", the manifest's "pictures" and "changes".
std::string galleryCount(const Sheet& sheet) {
    const std::size_t changes = sheet.shownChanges(), stills = sheet.pictures().size() + changes;
    return std::to_string(stills + changes) + " pictures: " + std::to_string(stills) + " stills (" +
           std::to_string(changes) + " of them a change half way) and " + std::to_string(changes) +
           " changes, animated";
}

// index.html: the rows, each picture with its caption.
std::string indexHtml(const Sheet& sheet, const metronome::Services& services) {
    const auto& pictures = sheet.pictures();
    std::string html = R"(<!doctype html>
<html lang="en">
<meta charset="utf-8">
<title>metronome-widgets gallery</title>
<style>
body { font-family: system-ui, sans-serif; background: #e9e9ee; color: #1c1c1e; margin: 24px; }
h1 { font-size: 22px; } h2 { font-size: 15px; margin: 28px 0 10px; }
nav ul { margin: 0; padding-left: 18px; line-height: 1.7; } nav a { color: #0a60c2; }
.row { display: flex; flex-wrap: wrap; gap: 18px; align-items: flex-end; }
figure { margin: 0; } figcaption { font-size: 11px; color: #636366; margin-top: 4px; text-align: center; }
img { display: block; }
/* Vibrant pictures are the lock screen's: drawn over nothing, shown over its wallpaper. */
figure.lock img { background: linear-gradient(180deg, #2c3e63, #3d4f7a 50%, #6b5a86); }
</style>
<h1>metronome-widgets gallery</h1>
<p>Drawn at )" + platform::foundation::escapedMarkup(services.clock.now().isoString()) +
                       " &middot; " + galleryCount(sheet) + " &middot; " +
                       "<a href=\"manifest.json\">manifest.json</a></p>\n";
    // The contents: each widget and the Live Activity, with a link to each of its rows.
    const auto& rows = sheet.rows();
    html += "<nav aria-label=\"Contents\">\n<ul>\n";
    const auto& changes = sheet.changes();
    const auto empty = [&](const Row& row) {
        return row.pictures.empty() &&
               std::none_of(row.changes.begin(), row.changes.end(), [&](std::size_t c) { return changes[c].shown; });
    };
    for (std::size_t i = 0; i < rows.size();) {
        const auto& group = rows[i].group;
        html +=
            "<li><a href=\"#row-" + std::to_string(i) + "\">" + platform::foundation::escapedMarkup(group) + "</a>:";
        for (bool first = true; i < rows.size() && rows[i].group == group; ++i, first = false) {
            if (empty(rows[i])) continue;
            html += std::string(first ? " " : " &middot; ") + "<a href=\"#row-" + std::to_string(i) + "\">" +
                    platform::foundation::escapedMarkup(rows[i].label) + "</a>";
        }
        html += "</li>\n";
    }
    html += "</ul>\n</nav>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (empty(row)) continue;
        html += "<section id=\"row-" + std::to_string(r) + "\">\n<h2>" +
                platform::foundation::escapedMarkup(row.title) + "</h2>\n<div class=\"row\">\n";
        for (const auto index : row.pictures) {
            const auto& picture = pictures[index];
            const bool lock = picture.options.mode == platform::widgetkit::WidgetRenderingMode::vibrant;
            html += figureHtml(picture.file, picture.canvas, picture.caption, lock);
        }
        for (const auto index : row.changes) {
            const auto& change = changes[index];
            if (!change.shown) continue;
            html += figureHtml(change.file(), change.canvas, change.caption, false);
            html += figureHtml(change.halfWay(), change.canvas, "half way: " + change.caption, false);
        }
        html += "</div>\n</section>\n";
    }
    return html;
}

} // namespace

std::size_t drawGallery(const GallerySet& set, const metronome::Services& services, const std::filesystem::path& out,
                        const std::function<void(std::size_t, std::size_t)>& progress) {
    const GalleryChoices choices = readGallerySet(set);
    Sheet sheet = planSheet(set, choices, services);
    settleChanges(sheet, set, services);
    // Every file counts once, in the progress, the page and the manifest alike: the pictures, and
    // each change's animation with its moment half way.
    const std::size_t pictures = sheet.pictures().size(), total = pictures + 2 * sheet.shownChanges();
    const auto report = [&](std::size_t done) {
        if (progress) progress(done, total);
    };
    drawPictures(sheet, set, services, out, [&](std::size_t done, std::size_t) { report(done); });
    drawChanges(sheet, set, services, out, [&](std::size_t done) { report(pictures + done); });
    writeFile(out / "manifest.json", platform::json::serialize(manifestJson(sheet, set, services)) + "\n");
    writeFile(out / "index.html", indexHtml(sheet, services));
    return total;
}

} // namespace host
