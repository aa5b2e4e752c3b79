#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/EnumTable.h"
#include "platform/foundation/JsonFwd.h"

namespace metronome {

using platform::foundation::Date;

// How one beat of the bar is accented.
enum class LiveActivityAccentKind { hardDownbeat, downbeat, beat, pause };

inline constexpr platform::foundation::EnumTable liveActivityAccentNames{std::array{
    std::pair{LiveActivityAccentKind::hardDownbeat, std::string_view("hardDownbeat")},
    std::pair{LiveActivityAccentKind::downbeat, std::string_view("downbeat")},
    std::pair{LiveActivityAccentKind::beat, std::string_view("beat")},
    std::pair{LiveActivityAccentKind::pause, std::string_view("pause")},
}};

// The Live Activity the app runs: what is fixed for its life, and (ContentState) what changes.
// The extension only decodes and draws them.
struct MetronomeActivityAttributes {
    struct ContentState {
        std::int64_t bpm = 0;
        bool isPlaying = false;
        std::int64_t timeSignatureTop = 0;
        std::int64_t timeSignatureBottom = 0;
        std::vector<LiveActivityAccentKind> accents;
        // The running daily-total timer's start; absent while it does not run.
        std::optional<Date> dailyTotalStart;
        // The timer's end; absent means start plus 60000 seconds.
        std::optional<Date> dailyTotalEnd;
        // The daily total as last frozen by the app, shown while the timer does not run.
        std::int64_t dailyTotalFrozenSeconds = 0;

        bool operator==(const ContentState&) const = default;

        // How a stale activity is drawn: a playing state pauses, with no timer dates, so it shows
        // the frozen total rather than a timer that keeps counting; anything else is unchanged.
        ContentState staleAdjusted() const;
    };

    std::string sessionID;

    bool operator==(const MetronomeActivityAttributes&) const = default;
};

using ContentState = MetronomeActivityAttributes::ContentState;

// The JSON form of a content state, as a help text says it to someone writing one by hand.
inline constexpr std::string_view contentStateHelp =
    "The content state is a JSON object, for example\n"
    R"({"bpm":128,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,)"
    R"("accents":["hardDownbeat","beat","beat","beat"],"dailyTotalStart":818928000})"
    "\nwith one accent per beat (hardDownbeat, downbeat, beat or pause) and, when a daily total runs, its "
    "start and end (dailyTotalEnd) in seconds since 2001-01-01T00:00:00Z (Unix seconds less 978307200); "
    "dailyTotalFrozenSeconds is the total shown while none runs.";

void to_json(platform::json::Json& json, const ContentState& state);
// Requires bpm, isPlaying, the time signature and accents (each one of the four names);
// missing timer dates are absent, a missing frozen total is 0.
void from_json(const platform::json::Decoder& decoder, ContentState& state);
void to_json(platform::json::Json& json, const MetronomeActivityAttributes& attributes);
void from_json(const platform::json::Decoder& decoder, MetronomeActivityAttributes& attributes);

} // namespace metronome

// Feeds the fields in order: bpm, isPlaying, the time signature, the accent count and each
// accent's name, the two timer dates, the frozen total.
template <>
struct std::hash<metronome::ContentState> {
    std::size_t operator()(const metronome::ContentState& state) const noexcept;
};
