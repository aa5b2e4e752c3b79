/*
 * Registers the extension's intent types in one shared catalogue, built on first use and handed
 * out by const reference from then on.
 */
#include "MetronomeWidgets/Intents/MetronomeIntentCatalogue.h"

#include "MetronomeWidgets/Intents/AdjustBPMMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/OpenPresetsMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/PlayPresetMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/PlayPresetMetronomeWidgetOpenAppIntent.h"
#include "MetronomeWidgets/Intents/PracticeMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/PracticeMetronomeWidgetOpenAppIntent.h"
#include "MetronomeWidgets/Intents/StopMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/ToggleMetronomeLiveActivityIntent.h"
#include "MetronomeWidgets/Intents/TogglePlaybackMetronomeWidgetIntent.h"
#include "MetronomeWidgets/Intents/TogglePresetPlaybackMetronomeWidgetIntent.h"

namespace metronome {

const platform::intents::IntentCatalogue<MetronomeWidgetIntent>& metronomeIntentCatalogue() {
    // The lambda fills the catalogue completely before it becomes visible as a const static. The
    // language runs this initialisation once, even when several threads make the first call
    // together.
    static const auto catalogue = [] {
        platform::intents::IntentCatalogue<MetronomeWidgetIntent> c;
        // The order of these calls is the catalogue's order. An intent type missing here is not in
        // the catalogue, even if a view uses it, and variants that open the app need their own
        // line.
        c.add<ToggleMetronomeLiveActivityIntent>();
        c.add<TogglePlaybackMetronomeWidgetIntent>();
        c.add<TogglePresetPlaybackMetronomeWidgetIntent>();
        c.add<PlayPresetMetronomeWidgetIntent>();
        c.add<PlayPresetMetronomeWidgetOpenAppIntent>();
        c.add<AdjustBPMMetronomeWidgetIntent>();
        c.add<StopMetronomeWidgetIntent>();
        c.add<PracticeMetronomeWidgetIntent>();
        c.add<PracticeMetronomeWidgetOpenAppIntent>();
        c.add<OpenPresetsMetronomeWidgetIntent>();
        return c;
    }();
    return catalogue;
}

} // namespace metronome
