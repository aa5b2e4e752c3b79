#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MetronomeWidgets/Practice/MetronomePracticeEntry.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/ui/View.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace metronome {

// The week's total rounded to whole minutes (halves up), as its display groups: the minutes with
// the minute unit under an hour, else the hours and the remaining minutes with the short units.
struct PracticeTotalGroup {
    std::int64_t number;
    const char* unitKey; // in the practice widget's string table
};
std::vector<PracticeTotalGroup> practiceTotalGroups(std::int64_t totalSeconds);

// The groups as one line: "42 min", "1 h 30 m".
std::string practiceTotalLine(std::int64_t totalSeconds, const platform::ui::Environment& environment);

// The practice widget: the week's total, in the medium family with one mark per day, on the lock
// screen as a line beside the mark. A tap anywhere opens the app.
struct MetronomePracticeWidgetView {
    platform::widgetkit::WidgetFamily family;
    MetronomePracticeEntry entry;

    platform::ui::View body(const Services& services, const platform::ui::Environment& environment) const;
};

} // namespace metronome
