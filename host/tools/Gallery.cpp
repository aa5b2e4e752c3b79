#include "host/tools/Gallery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include "host/core/WidgetHost.h"
#include "host/tools/LocaleCalendars.h"
#include "host/tools/Workers.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Markup.h"

namespace host {

using platform::foundation::Error;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

struct Picture {
    std::string file;
    RenderOptions options;
    Json variant;
    std::string caption;
    std::vector<std::string> rows;
    platform::ui::Size canvas;
};

struct Row {
    std::string title;
    // The contents' entry: what the row belongs to (a widget's kind, the Live Activity) and what
    // it shows of it, in a word or two.
    std::string group, label;
    std::vector<std::size_t> pictures;
};

void requireLocale(const std::string& locale) {
    if (!isLocaleName(locale)) throw Error::invalid("locale", "\"" + locale + "\" is not a locale such as en or de_DE");
}

class Sheet {
public:
    std::size_t row(std::string group, std::string label, std::string title) {
        rows_.push_back({std::move(title), std::move(group), std::move(label), {}});
        return rows_.size() - 1;
    }

    // A picture in a row; a variant drawn for an earlier row is shown again, not drawn again.
    void add(std::size_t row, const RenderOptions& options, const std::string& name, Json variant,
             std::string caption) {
        const std::string file = name + ".png";
        auto [it, isNew] = byFile_.emplace(file, pictures_.size());
        if (isNew) pictures_.push_back({file, options, std::move(variant), std::move(caption), {}, {}});
        Picture& picture = pictures_[it->second];
        picture.rows.push_back(rows_[row].title);
        rows_[row].pictures.push_back(it->second);
    }

    std::vector<Picture>& pictures() { return pictures_; }
    const std::vector<Picture>& pictures() const { return pictures_; }
    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Picture> pictures_;
    std::vector<Row> rows_;
    std::map<std::string, std::size_t> byFile_;
};

std::string familyName(WidgetFamily family) {
    return std::string(platform::widgetkit::name(family));
}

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
             "99:59 and is cut at its leading edge (in the Dynamic Island after shrinking)",
             {overflowing, false}}};
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw Error::failed("cannot write " + file.string());
}

} // namespace

std::optional<GallerySet> gallerySetOf(const Json& manifest) {
    try {
        const Json& set = manifest.at("set");
        GallerySet out;
        out.locales = set.at("locales").get<std::vector<std::string>>();
        out.dynamicTypes = set.at("dynamicTypes").get<std::vector<std::string>>();
        out.modes = set.at("modes").get<std::vector<std::string>>();
        out.scale = set.at("scale").get<double>();
        const Json& length = set.at("filmstripLength");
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
    if (set.locales.empty() || choices.modes.empty() || choices.categories.empty()) {
        throw Error::invalid({}, "give at least one locale, mode and Dynamic Type category");
    }
    if (!(set.scale > 0 && set.scale <= 4)) throw Error::invalid("scale", "must be more than 0 and at most 4");
    return choices;
}

// Every picture of the sheet, in its rows: each widget's families, looks, Dynamic Type, locales and
// timeline, then the Live Activity's presentations in each state.
Sheet planSheet(const GallerySet& set, const GalleryChoices& choices, const metronome::Services& services) {
    const auto& modes = choices.modes;
    const auto& categories = choices.categories;
    Sheet sheet;
    const auto base = [&](const HostedWidget& widget, WidgetFamily family) {
        RenderOptions o;
        o.kind = widget.configuration.kind;
        o.family = family;
        o.locale = set.locales.front();
        o.scale = set.scale;
        return o;
    };
    const auto addWidget = [&](std::size_t row, const RenderOptions& o, const std::string& caption) {
        sheet.add(row, o, widgetName(o), widgetVariant(o), caption);
    };
    for (const auto& widget : hostedWidgets()) {
        const auto& kind = widget.configuration.kind;
        const auto families = sheet.row(kind, "families", kind + ": each family it offers");
        for (const auto family : widget.configuration.supportedFamilies) {
            const auto o = base(widget, family);
            addWidget(families, o, variantCaption(familyName(family), o));
        }
        const auto looks = sheet.row(kind, "modes",
                                     kind + ": each rendering mode (the lock screen's vibrant over its "
                                            "wallpaper), light and dark");
        for (const auto family : widget.configuration.supportedFamilies) {
            for (const auto mode : modes) {
                for (const auto appearance : {platform::ui::Appearance::light, platform::ui::Appearance::dark}) {
                    auto o = base(widget, family);
                    o.mode = mode;
                    o.appearance = appearance;
                    addWidget(looks, o, variantCaption(familyName(family), o));
                }
            }
        }
        const auto sizes = sheet.row(kind, "Dynamic Type", kind + ": each Dynamic Type size");
        for (const auto family : widget.configuration.supportedFamilies) {
            for (const auto category : categories) {
                auto o = base(widget, family);
                o.dynamicType = category;
                addWidget(sizes, o, variantCaption(familyName(family), o));
            }
        }
        const auto locales = sheet.row(kind, "locales", kind + ": each locale, its texts in its calendar");
        for (const auto family : widget.configuration.supportedFamilies) {
            for (const auto& locale : set.locales) {
                auto o = base(widget, family);
                o.locale = locale;
                addWidget(locales, o, variantCaption(familyName(family), o));
            }
        }
        const auto film = sheet.row(kind, "timeline", kind + ": the timeline's entries, as the day goes on");
        const auto family = widget.configuration.supportedFamilies.front();
        platform::widgetkit::TimelineProviderContext context;
        context.family = family;
        const auto timeline = widget.request(services, platform::widgetkit::TimelineRequest::timeline, context);
        for (std::size_t i = 0; i < std::min(timeline.size(), set.filmstripLength); ++i) {
            auto o = base(widget, family);
            o.entry = i;
            addWidget(film, o,
                      "entry " + std::to_string(i) + " from " + timeline.dates[i].isoString().substr(11, 5) +
                          " UTC \u00b7 " + variantCaption(familyName(family), o));
        }
    }
    for (const auto& [stateName, title, state] : activityStates(services.clock.now())) {
        const auto activity = sheet.row("Live Activity", stateName, title);
        for (const auto& [presentation, presentationName] : activityPresentationNames) {
            RenderOptions o;
            o.kind = "LiveActivity";
            o.locale = set.locales.front();
            o.scale = set.scale;
            o.activity = state;
            o.activity->presentation = presentation;
            const std::string name = std::string(presentationName);
            std::string file = "LiveActivity-";
            file.append(name).append("-").append(stateName).append("-").append(o.locale);
            std::string shape = name;
            shape.append(" \u00b7 ").append(stateName);
            std::string caption = variantCaption(shape, o);
            sheet.add(
                activity, o, file,
                Json::object(
                    {{"kind", "LiveActivity"}, {"presentation", name}, {"state", stateName}, {"locale", o.locale}}),
                std::move(caption));
        }
    }
    return sheet;
}

// Draws each picture of the sheet into `out`, in the calendar of its locale, and notes its size.
void drawPictures(Sheet& sheet, const GallerySet& set, const metronome::Services& services,
                  const std::filesystem::path& out, const std::function<void(std::size_t, std::size_t)>& progress) {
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
            if (!resources) resources = std::make_shared<const DrawingResources>();
            const RenderedWidget drawn(picture.options, calendars.servicesFor(picture.options.locale), resources);
            drawn.write(out / picture.file);
            char size[64];
            std::snprintf(size, sizeof size, "%.17g %.17g", drawn.canvas().width, drawn.canvas().height);
            return std::string(size);
        },
        [&](std::size_t i, const std::string& size) {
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
    manifest["set"] = Json::object({{"locales", set.locales},
                                    {"dynamicTypes", set.dynamicTypes},
                                    {"modes", set.modes},
                                    {"scale", set.scale},
                                    {"filmstripLength", set.filmstripLength},
                                    {"sample", set.sample}});
    Json list = Json::array();
    for (const auto& picture : pictures) {
        Json item = picture.variant;
        item["file"] = picture.file;
        item["width"] = picture.canvas.width;
        item["height"] = picture.canvas.height;
        item["rows"] = picture.rows;
        list.push_back(std::move(item));
    }
    manifest["pictures"] = std::move(list);
    return manifest;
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
                       " &middot; " + std::to_string(pictures.size()) + " pictures &middot; " +
                       "<a href=\"manifest.json\">manifest.json</a></p>\n";
    // The contents: each widget and the Live Activity, with a link to each of its rows.
    const auto& rows = sheet.rows();
    html += "<nav aria-label=\"Contents\">\n<ul>\n";
    for (std::size_t i = 0; i < rows.size();) {
        const auto& group = rows[i].group;
        html +=
            "<li><a href=\"#row-" + std::to_string(i) + "\">" + platform::foundation::escapedMarkup(group) + "</a>:";
        for (bool first = true; i < rows.size() && rows[i].group == group; ++i, first = false) {
            if (rows[i].pictures.empty()) continue;
            html += std::string(first ? " " : " &middot; ") + "<a href=\"#row-" + std::to_string(i) + "\">" +
                    platform::foundation::escapedMarkup(rows[i].label) + "</a>";
        }
        html += "</li>\n";
    }
    html += "</ul>\n</nav>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (row.pictures.empty()) continue;
        html += "<section id=\"row-" + std::to_string(r) + "\">\n<h2>" +
                platform::foundation::escapedMarkup(row.title) + "</h2>\n<div class=\"row\">\n";
        for (const auto index : row.pictures) {
            const auto& picture = pictures[index];
            const auto caption = platform::foundation::escapedMarkup(picture.caption);
            char size[64];
            std::snprintf(size, sizeof size, "width=\"%g\" height=\"%g\"", picture.canvas.width, picture.canvas.height);
            const bool lock = picture.options.mode == platform::widgetkit::WidgetRenderingMode::vibrant;
            html.append(lock ? "<figure class=\"lock\"><img src=\"" : "<figure><img src=\"")
                .append(platform::foundation::escapedMarkup(picture.file))
                .append("\" ")
                .append(size)
                .append(" alt=\"")
                .append(caption)
                .append("\"><figcaption>")
                .append(caption)
                .append("</figcaption></figure>\n");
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
    drawPictures(sheet, set, services, out, progress);
    writeFile(out / "manifest.json", platform::json::serialize(manifestJson(sheet, set, services)) + "\n");
    writeFile(out / "index.html", indexHtml(sheet, services));
    return sheet.pictures().size();
}

} // namespace host
