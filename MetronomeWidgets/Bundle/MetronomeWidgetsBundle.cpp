#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"

#include "MetronomeWidgets/Control/MetronomeControlWidget.h"
#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityWidget.h"
#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidget.h"
#include "MetronomeWidgets/Practice/MetronomePracticeWidget.h"
#include "MetronomeWidgets/Presets/MetronomePresetsWidget.h"

namespace metronome {

std::vector<platform::widgetkit::WidgetConfiguration> MetronomeWidgetsBundle::body() const {
    return {
        MetronomeControlWidget().body(),    MetronomePresetsWidget().body(),      MetronomePracticeWidget().body(),
        MetronomeLockScreenWidget().body(), MetronomeLiveActivityWidget().body(),
    };
}

} // namespace metronome
