#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/core/HostSession.h"
#include "host/render/DrawRequest.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/runloop/ThreadAffinity.h"

namespace host {

// A picture the page asks for: what to draw, and what the page has of it. `version`: the version
// the page knows of, if any; a tap's picture is held at its version. `from`: the serial of the
// picture the page shows, when the new one is to animate from it (as a new entry does; only
// crossfading with `reduceMotion`).
struct PictureQuery {
    DrawRequest request;
    std::optional<std::uint64_t> version;
    std::optional<std::uint64_t> from;
    bool reduceMotion = false;
};

// What a picture on the page shows: changed whenever a session event concerns it, so that the page
// fetches it again exactly then.
class PageVersions {
public:
    void note(const SessionEvent& event);
    // The version of what an event concerns.
    std::uint64_t of(const SessionEvent& event) const;
    std::uint64_t widget(const std::string& kind, platform::widgetkit::WidgetFamily family) const;
    std::uint64_t activity() const { return activity_; }

private:
    std::map<std::string, std::uint64_t> widgets_;
    std::uint64_t activity_ = 0;
};

// The page's picture of one widget, or of the Live Activity in a presentation.
struct PagePicture {
    // Encoded once and shared by every answer that sends it.
    std::shared_ptr<const std::string> png;
    platform::ui::Size size;
    // A running timer shows: the picture changes every second.
    bool runningTimer = false;
    // The widget shows its content as out of date: a tap's intent awaits its reload.
    bool pending = false;
    // Which drawing this is: the page names the one it shows when it asks for the next.
    std::uint64_t serial = 0;
    // The change to this picture from the one the page showed, as the platform animates a new
    // entry: an animated PNG played once, ending on this picture. Null when nothing animates.
    std::shared_ptr<const std::string> animation;
};

// The frames of a change on the page: 34 a second over the platform's time for it.
inline constexpr std::size_t pageTransitionFrames = 12;

// What the page asks of a session; run on the session's thread.
class LivePage {
public:
    LivePage(HostSession& session, const PageVersions& versions) : session_(session), versions_(versions) {}

    // {"now", "widgets": [{kind, name, family, screen, version, entries, shown, pending}],
    // "activities": [{id, phase, island, version}] newest first, "activityVersion", "devices",
    // "locales", "modes", "dynamicTypes"}; the widgets' names in `locale`.
    platform::json::Json state(const std::string& locale) const;
    // The page's requests, decoded once from what it sends: a picture's query parameters (a widget
    // in a family, or the Live Activity in a presentation with "activity" naming which; the view's
    // "device", "mode", "appearance", "dynamicType", "tint", "locale", "redacted" and "at"; "v",
    // "from", "reduceMotion"), or a tap's body ({"kind", "family" or "presentation" and
    // "activity", "at": [x, y]} with the view's fields, but for its moment: a tap acts now). Each
    // is looked at on a device of the page (the default one unless named). Throw
    // platform::foundation::Error naming the field at fault.
    static PictureQuery pictureQueryOf(const std::map<std::string, std::string>& parameters);
    static DrawRequest tapRequestOf(const platform::json::Json& body);

    // Throws platform::foundation::Error for a widget not placed or showing nothing, or no activity.
    PagePicture picture(const PictureQuery& query);
    // Draws every placed widget once, so that the fonts and artwork are loaded before the page asks.
    void warm();
    // A tap. `answered` gets the tap's event, with the "version" of the picture it left, which is
    // held (a tapped toggle shows flipped however soon the reload it caused comes): at once, or,
    // for an intent handed to the app, once the app answered (on this thread; the session goes on
    // meanwhile). Until then, a widget's tap gives the event that says its picture is held
    // ("tapping", with the kind, family and version), so that the page shows the flipped toggle
    // at once; nothing when the answer came at once.
    std::optional<platform::json::Json> tap(const DrawRequest& request,
                                            const std::function<void(platform::json::Json)>& answered);

private:
    // What a picture is kept by: its request, but for where a tap lands.
    static std::string keyOf(const DrawRequest& request);
    std::uint64_t versionOf(const Target& target) const;
    // Draws what `request` asks for and keeps it; returns its serial.
    std::uint64_t draw(const DrawRequest& request, const std::string& key);
    // The picture `serial` names as the page gets it: the change to it from the one `query.from`
    // names, when that one was drawn for the same view and looks otherwise; else the picture.
    PagePicture answer(std::uint64_t serial, const PictureQuery& query, const std::string& key);

    // The latest pictures drawn, by serial, with what they were asked for: what the page is
    // answered and what a change starts from. A picture is encoded once, when first sent.
    struct Drawn {
        std::string key;
        std::shared_ptr<const RenderedWidget> widget;
        PagePicture picture;
        bool encoded = false;
    };
    static constexpr std::size_t drawnLimit = 128;
    std::map<std::uint64_t, Drawn> drawn_;
    std::uint64_t serial_ = 0;

    // A picture without a running timer changes only with an event about it (a new entry or
    // timeline, a tap, the activity's change): kept by what was asked and the version it was
    // drawn at, so that a reload, another tab or a control set back is not drawn again (while it
    // is among the latest drawn).
    struct Kept {
        std::uint64_t version = 0;
        std::uint64_t serial = 0;
    };
    static constexpr std::size_t keptLimit = 256;

    HostSession& session_;
    const PageVersions& versions_;
    std::map<std::string, Kept> kept_;
    // The picture each tap left, by what was asked, until the next tap there.
    std::map<std::string, Kept> held_;
    // What the page's controls say, found once: the languages of the string tables, and whether
    // any placed widget marks anything privacy-sensitive (else redacting changes nothing).
    mutable std::optional<std::vector<std::string>> textLanguages_;
    mutable std::optional<bool> marksPrivate_;
    // Used on the session's thread only.
    platform::runloop::ThreadAffinity affinity_;
};

} // namespace host
