#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/StringTables.h"

namespace metronome {

using platform::foundation::Duration;

// The daily total as text: minutes and seconds ("12:34", "100:00"), ">16h" from 60000 seconds
// on. Stateless: every instance equals every other, and it ignores the locale.
struct DailyTotalDurationFormat {
    static constexpr std::int64_t limitSeconds = 60000;

    // The magnitude of the duration's whole seconds, capped at the limit.
    std::string format(Duration duration) const;
    // Negative is 00:00; below 6000 s two-digit minutes, then plain minutes; ">16h" at the limit.
    static std::string text(std::int64_t seconds);

    // Where the text last changed before `duration`, and where it next changes after it.
    std::optional<Duration> discreteInputBefore(Duration duration) const;
    std::optional<Duration> discreteInputAfter(Duration duration) const;

    bool operator==(const DailyTotalDurationFormat&) const = default;
};

// Encodes as {}; decodes from anything.
void to_json(platform::json::Json& json, const DailyTotalDurationFormat&);
void from_json(const platform::json::Decoder&, DailyTotalDurationFormat&);

// The range the live daily-total timer counts over, and when it stands still.
struct DailyTotalTimer {
    Date start;
    Date end;
    // With no running timer, the moment whose elapsed time is the frozen total.
    std::optional<Date> pauseTime;

    bool operator==(const DailyTotalTimer&) const = default;
};

// start = dailyTotalStart (else the reference date), end = dailyTotalEnd (else start + 60000 s),
// pauseTime = start + the frozen seconds when no timer runs.
DailyTotalTimer dailyTotalTimer(const ContentState& state);

// The total the accessibility label speaks: always the frozen one, as text; absent when it is at
// or past the limit, where the localized overflow text is spoken instead.
std::optional<std::string> dailyTotalSpokenValue(const ContentState& state);

// The value element's spoken label: the localized format of
// "MetronomeLiveActivityExpandedContent.accessibility.dailyTotal" with the spoken total (or the
// overflow text). A translation whose placeholders do not fit falls back to the English text.
std::string dailyTotalAccessibilityLabel(const ContentState& state, const platform::foundation::StringTables& strings,
                                         const std::string& locale);

} // namespace metronome
