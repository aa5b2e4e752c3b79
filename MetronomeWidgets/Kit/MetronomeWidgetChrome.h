#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/View.h"
#include "platform/widgetkit/WidgetRenderingMode.h"

namespace metronome {

using platform::widgetkit::WidgetRenderingMode;

// Which widget layout a background and mark belong to.
enum class WidgetPlacement { controlSmall, controlMedium, presetsMedium, presetsLarge, practiceSmall, practiceMedium };

// The home-screen widgets' background: a solid base under the placement's dots image.
platform::ui::View MetronomeWidgetBackground(WidgetPlacement placement);

// Installs the background as the widget's container background and the mark over the content
// (taking no touches), sized and placed from the placement's reference canvas.
platform::ui::View metronomeWidgetChrome(platform::ui::View content, WidgetPlacement placement,
                                         WidgetRenderingMode renderingMode);

// Where the chrome puts the mark in a widget of the given size: its edge and its centre.
struct MarkPlacement {
    double size;
    platform::ui::Point center;
};
MarkPlacement markPlacement(WidgetPlacement placement, platform::ui::Size widget);

// The mark glyph on a rounded plate (an outline only, outside full-colour rendering).
platform::ui::View MetronomeWidgetMark(double size, platform::ui::Color plateFill, WidgetRenderingMode renderingMode);

// A plate behind a control: the shape filled, or outlined outside full-colour rendering.
platform::ui::View WidgetChromeFill(platform::ui::Color style, platform::ui::Shape shape,
                                    WidgetRenderingMode renderingMode);

// A button that runs an intent; disabled, only its label, running nothing.
platform::ui::View WidgetIntentButton(platform::ui::IntentAction intent, bool isEnabled, platform::ui::View content);

// A preset's accent pattern as a row of capsules, one per beat.
platform::ui::View WidgetAccentDots(const std::vector<std::int64_t>& accents);

} // namespace metronome
