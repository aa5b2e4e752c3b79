#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/HostSession.h"
#include "host/render/DrawRequest.h"
#include "platform/activitykit/ActivityStore.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/runloop/ThreadAffinity.h"

namespace host {

// The board of what a live page shows of a session: which version of each picture the page is to
// have, the pictures drawn and kept, the picture a tap left, the change from the picture the page
// shows, and the state the page lists. It takes requests already decoded and the session's typed
// events; how they travel (HTTP, headers, the event stream's text) is the front's.

// What a picture on the page shows: changed whenever a session event concerns it, so that the page
// fetches it again exactly then. A widget's events concern that widget in its family; the Live
// Activity's (its changes, its taps) concern every presentation of it.
class PageVersions {
public:
    void note(const SessionEvent& event);
    // The version of what an event concerns.
    std::uint64_t of(const SessionEvent& event) const;
    std::uint64_t of(const Target& target) const;
    std::uint64_t widget(const std::string& kind, platform::widgetkit::WidgetFamily family) const;
    std::uint64_t activity() const { return activity_; }

private:
    std::map<std::string, std::uint64_t> widgets_;
    std::uint64_t activity_ = 0;
};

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
    // entry: an animated PNG played once, ending on this picture, sent instead of it. Null when
    // nothing animates.
    std::shared_ptr<const std::string> animation;
};

// The frames of a change on the page: 34 a second over the platform's time for it.
inline constexpr std::size_t pageTransitionFrames = 12;

// A tap on the board, done: its event, and the version at which the picture it left is held.
struct PageTap {
    events::Tapped event;
    std::uint64_t version = 0;
};

// A widget's tap whose intent went to the app, which has not answered yet: the picture the tap
// left is held at `version` meanwhile, so that the page shows it at once.
struct HeldTap {
    platform::foundation::Date at;
    WidgetTarget widget;
    std::uint64_t version = 0;
};

// What the page lists of the session, as of `now`.
struct PageState {
    struct Widget {
        WidgetTarget target;
        // The widget's display name, in the locale asked for.
        std::string name;
        std::uint64_t version = 0;
        std::vector<platform::foundation::Date> entries;
        std::optional<std::size_t> shown;
        bool pending = false;
    };
    struct Activity {
        std::string id;
        platform::activitykit::ActivityPhase phase = platform::activitykit::ActivityPhase::active;
        bool island = false;
        std::uint64_t version = 0;
    };
    // A locale the page offers, with the language whose texts it shows: its own, or none (then
    // English texts, with the locale's calendar and numbers).
    struct Locale {
        std::string id;
        std::optional<std::string> texts;
    };

    platform::foundation::Date now;
    std::vector<Widget> widgets;
    // Newest first, as the lock screen stacks them.
    std::vector<Activity> activities;
    std::uint64_t activityVersion = 0;
    std::vector<Locale> locales;
    // Some placed widget marks something privacy-sensitive (else redacting changes nothing).
    bool marksPrivate = false;
};

// {"now", "widgets": [{kind, name, family, screen, version, entries, shown, pending}],
// "activities": [{id, phase, island, version}], "activityVersion", "devices", "defaultDevice",
// "locales", "marksPrivate", "modes", "dynamicTypes"}: the state with what the page offers beside
// it (the devices, rendering modes and Dynamic Type sizes).
platform::json::Json pageStateJson(const PageState& state);

// What a page asks of a session; used on the session's thread.
class PageBoard {
public:
    // The versions are the page's, noted from the session's events by whoever hears them.
    PageBoard(HostSession& session, const PageVersions& versions) : session_(session), versions_(versions) {}

    // Reads the session and draws nothing; the widgets' names in `locale`. Whether any widget
    // marks something privacy-sensitive is what `warm` learned (false until then).
    PageState state(const std::string& locale) const;
    // Throws platform::foundation::Error for a widget not placed or showing nothing, or no activity.
    PagePicture picture(const PictureQuery& query);
    // Draws every placed widget once, so that the fonts and artwork are loaded before the page
    // asks, and learns meanwhile whether any marks something privacy-sensitive.
    void warm();
    // Taps `request`'s target at its point. `answered` gets the tap and the version of the picture
    // it left, which is held (a tapped toggle shows flipped however soon the reload it caused
    // comes): at once, or, for an intent handed to the app, once the app answered (on this
    // thread; the session goes on meanwhile). Until then, a widget's tap gives what says its
    // picture is held; nothing when the answer came at once. Throws as HostSession::tap does.
    std::optional<HeldTap> tap(const DrawRequest& request, const std::function<void(const PageTap&)>& answered);

private:
    // What a picture is kept by: its request, but for where a tap lands.
    static std::string keyOf(const DrawRequest& request);
    // Draws what `request` asks for and keeps it; returns its serial.
    std::uint64_t draw(const DrawRequest& request, const std::string& key);
    // The picture `serial` names as the page gets it: the change to it from the one `query.from`
    // names, when that one was drawn for the same view and looks otherwise; else the picture.
    PagePicture answer(std::uint64_t serial, const PictureQuery& query, const std::string& key);
    std::shared_ptr<const std::string> transition(std::uint64_t serial, const PictureQuery& query,
                                                  const std::string& key);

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
    // The languages of the string tables, found once.
    mutable std::optional<std::vector<std::string>> textLanguages_;
    // Learned by `warm`.
    bool marksPrivate_ = false;
    // Used on the session's thread only.
    platform::runloop::ThreadAffinity affinity_;
};

} // namespace host
