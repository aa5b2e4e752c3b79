#pragma once

#include <optional>

#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "platform/foundation/URL.h"
#include "platform/ui/View.h"

namespace metronome {

// The app's icon: the mark glyph on a light rounded plate (lock screen), or the widget mark on a
// dark plate (Dynamic Island); outside full colour the plates are outlines.
struct MetronomeLiveActivityAppIcon {
    bool lockScreen;

    platform::ui::View body(const platform::ui::Environment& environment) const;
};

// "Locked in" or "Ready to lock in?": up to two lines within 130 points.
platform::ui::View statusCopy(bool isPlaying);

// The full-width capsule button that pauses or resumes the practice; outside full colour the
// capsule is an outline.
platform::ui::View ctaButton(bool isPlaying, bool lockScreen, const platform::ui::Environment& environment);

// The Live Activity on the lock screen: icon and status, the daily total, the button; it sets
// the background tint and the colour of the system's action buttons.
struct MetronomeLiveActivityLockScreenView {
    ContentState state; // already stale-adjusted

    platform::ui::View body(const platform::ui::Environment& environment) const;
};

// The Live Activity in the Dynamic Island: the expanded regions and the compact and minimal pieces.
struct MetronomeLiveActivityIsland {
    platform::ui::View expandedLeading, expandedCenter, expandedTrailing, expandedBottom;
    platform::ui::View compactLeading, compactTrailing, minimal;
    // Set by the activity's configuration: the link of the whole island, and the expanded
    // presentation's horizontal content margins (absent: the system's).
    std::optional<platform::foundation::URL> widgetURL;
    std::optional<double> expandedHorizontalMargins;

    static MetronomeLiveActivityIsland make(const ContentState& state, const platform::ui::Environment& environment);
};

} // namespace metronome
