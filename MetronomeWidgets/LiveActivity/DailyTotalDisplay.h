#pragma once

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "platform/ui/View.h"

namespace metronome {

// The daily total's text look: large title, tracking 0.4, monospaced digits, one line shrinking
// to 70 %, in `color`, 50 high and aligned trailing.
platform::ui::View DailyTotalTimeStyle(const platform::ui::View& content, platform::ui::Color color);

// The daily total's value: a live timer while playing (clipped to the width of "99:59"), else the
// frozen total or the overflow text. `lockScreen` picks the lock screen's look over the island's.
platform::ui::View dailyTotalValue(const ContentState& state, bool lockScreen);

// The caption over the value, in the text size of the Dynamic Type category; silent, since the
// value speaks for both.
platform::ui::View dailyTotalCaption();

} // namespace metronome
