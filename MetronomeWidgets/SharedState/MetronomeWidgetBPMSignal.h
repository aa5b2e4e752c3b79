#pragma once

#include <functional>
#include <string_view>

#include "MetronomeWidgets/SharedState/Services.h"

namespace metronome {

// Tells the app and the tempo widgets that the stored tempo changed.
struct MetronomeWidgetBPMSignal {
    static constexpr std::string_view notificationName = "com.brisklet.metronome.widget.bpmChanged";

    // A callback for whoever listens (the app); the extension never creates one.
    struct HandlerBox {
        std::function<void()> handler;
    };

    // Posts the notification, then asks for new timelines of the control and the lock-screen
    // widgets, in that order. Everything they read must already be written.
    static void announceTempoChange(const Services& services);
};

} // namespace metronome
