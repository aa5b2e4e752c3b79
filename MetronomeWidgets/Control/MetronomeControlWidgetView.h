#pragma once

#include <cstdint>

#include "MetronomeWidgets/Control/MetronomeControlEntry.h"
#include "MetronomeWidgets/Kit/Typography.h"
#include "MetronomeWidgets/SharedState/Services.h"
#include "platform/ui/View.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace metronome {

// The tempo number: plain decimal, one line, at its ideal size, invalidatable while an intent's
// timeline is pending; its digits roll when the tempo changes between entries.
platform::ui::View MetronomeWidgetBPMLabel(std::int64_t entryBPM, const AppTextStyle& style);

// How the play/stop toggle is drawn: the stop pill while on, the practice pill while off.
struct MetronomeWidgetPlayStopToggleStyle {
    enum class Style { compact, medium };
    Style style;

    platform::ui::View body(bool isOn, const platform::ui::Environment& environment) const;
};

// The home-screen control widget: tempo, (medium) time signature, play/stop and tempo steps.
struct MetronomeControlWidgetView {
    platform::widgetkit::WidgetFamily family;
    MetronomeControlEntry entry;

    // Reads the onboarding flag once: before onboarding every control is inert.
    platform::ui::View body(const Services& services, const platform::ui::Environment& environment) const;
};

} // namespace metronome
