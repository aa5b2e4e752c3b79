#pragma once

#include <optional>

#include "MetronomeWidgets/Bundle/HostedSurface.h"
#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"
#include "platform/ui/View.h"

namespace host {

// Where the system shows the Live Activity: the bundle lists the presentations it is drawn in.
using metronome::ActivityPresentationKind;
using metronome::activityPresentationNames;

// Which Live Activity state is drawn, and where.
struct ActivityOptions {
    metronome::ContentState state;
    bool stale = false;
    ActivityPresentationKind presentation = ActivityPresentationKind::lockScreen;
    // The device's: the width of the lock screen's and the expanded island's presentation, and
    // of each compact piece (a 393-point-wide iPhone's by default).
    double width = 371;
    double compactPieceWidth = 52.33;
};

// One presentation as the system frames it on the options' device: the view with the
// activity's link, its size (a height of 0: as tall as the content, within the bounds), its
// outline and what it sits on.
struct ActivityPresentation {
    platform::ui::View view;
    platform::ui::Size size;
    double minHeight = 0, maxHeight = 0;
    std::optional<double> cornerRadius;
    std::optional<platform::ui::RGBA> backdrop;
};

ActivityPresentation presentActivity(const ActivityOptions& options, const platform::ui::Environment& environment);

} // namespace host
