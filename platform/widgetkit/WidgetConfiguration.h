#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/LocalizedStringResource.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace platform::widgetkit {

// A widget the user configures nothing of: its kind, gallery texts and families.
struct StaticConfiguration {
    std::string kind;
    foundation::LocalizedStringResource displayName;
    foundation::LocalizedStringResource description;
    // In the order offered.
    std::vector<WidgetFamily> supportedFamilies;
    // The widget draws edge to edge and places its own paddings.
    bool contentMarginsDisabled = false;

    bool supports(WidgetFamily family) const {
        for (const auto f : supportedFamilies) {
            if (f == family) return true;
        }
        return false;
    }
};

// A Live Activity presentation for an attributes type.
struct ActivityConfiguration {
    std::string attributesType;
};

using WidgetConfiguration = std::variant<StaticConfiguration, ActivityConfiguration>;

} // namespace platform::widgetkit
