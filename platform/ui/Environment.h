#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/StringTables.h"
#include "platform/ui/Style.h"
#include "platform/ui/WidgetFamily.h"
#include "platform/ui/WidgetRenderingMode.h"

namespace platform::ui {

enum class Appearance { light, dark };
enum class TextAlignment { leading, center, trailing };

// What a view is drawn in, set by the host and by the modifiers above a view: the widget's
// family and rendering mode, Dynamic Type, appearance, locale and time, and the text attributes
// that flow down to every text below.
struct Environment {
    WidgetFamily family = WidgetFamily::systemSmall;
    WidgetRenderingMode renderingMode = WidgetRenderingMode::fullColor;
    DynamicTypeSize dynamicTypeSize = DynamicTypeSize::large;
    Appearance appearance = Appearance::light;
    std::string locale = "en";
    foundation::Date now;
    // The extension's string tables, for texts a view needs as plain strings (an accessibility
    // label); absent in tests, where a key stands for its text.
    const foundation::StringTables* strings = nullptr;

    Font font = Font::style(TextStyle::body);
    ForegroundStyle foreground = ForegroundStyle::primary();
    std::optional<int> lineLimit;
    double minimumScaleFactor = 1;
    TextAlignment multilineTextAlignment = TextAlignment::leading;
    double tracking = 0;
    double lineSpacing = 0;

    bool operator==(const Environment&) const = default;
};

// A localized text as a plain string, in the environment's locale.
inline std::string localizedString(const Environment& environment, const foundation::LocalizedStringResource& text) {
    return environment.strings ? environment.strings->text(text, environment.locale) : text.key;
}

} // namespace platform::ui
