#pragma once

#include "MetronomeWidgets/Intents/MetronomeWidgetIntent.h"
#include "platform/intents/IntentCatalogue.h"

namespace metronome {

// The ten intents the extension offers, in catalogue order.
const platform::intents::IntentCatalogue<MetronomeWidgetIntent>& metronomeIntentCatalogue();

} // namespace metronome
