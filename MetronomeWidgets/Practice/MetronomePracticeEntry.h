#pragma once

#include "MetronomeWidgets/Practice/PracticeWeekSummary.h"

namespace metronome {

// One moment of the practice widget: the week as of `date`.
struct MetronomePracticeEntry {
    Date date;
    PracticeWeekSummary summary;

    bool operator==(const MetronomePracticeEntry&) const = default;
};

} // namespace metronome
