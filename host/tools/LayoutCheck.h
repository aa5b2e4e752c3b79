#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/HostEnvironment.h"
#include "host/render/WidgetRendering.h"
#include "platform/foundation/EnumTable.h"
#include "platform/ui/Layout.h"

namespace host {

// What a designer would reject in a laid-out widget.
enum class LayoutFindingKind {
    // Two texts' glyphs overlap.
    overlap,
    // A text lost part of itself where no line limit allows it (cut by a clip or the widget).
    truncated,
    // A text shrank where no minimum scale factor allows it.
    shrunk,
    // A line break inside a word.
    wordBroken,
    // Something drawn reaches outside the widget.
    outsideWidget,
    // A control smaller than a finger can hit (24 × 24 points).
    smallControl,
    // A control that draws something but says nothing to a screen reader.
    unlabelledControl,
    // A character no font has, drawn as a missing-glyph box.
    missingGlyph,
};

inline constexpr platform::foundation::EnumTable layoutFindingNames{std::array{
    std::pair{LayoutFindingKind::overlap, std::string_view("overlap")},
    std::pair{LayoutFindingKind::truncated, std::string_view("truncated")},
    std::pair{LayoutFindingKind::shrunk, std::string_view("shrunk")},
    std::pair{LayoutFindingKind::wordBroken, std::string_view("wordBroken")},
    std::pair{LayoutFindingKind::missingGlyph, std::string_view("missingGlyph")},
    std::pair{LayoutFindingKind::outsideWidget, std::string_view("outsideWidget")},
    std::pair{LayoutFindingKind::smallControl, std::string_view("smallControl")},
    std::pair{LayoutFindingKind::unlabelledControl, std::string_view("unlabelledControl")},
}};

struct LayoutFinding {
    LayoutFindingKind kind;
    // The texts concerned (one, or the two that overlap), or what the control is.
    std::vector<std::string> subjects;
    // Where: the element's frame (a text: what its glyphs cover).
    platform::ui::Rect frame;
};

// Checks one laid-out widget of `canvas` size. Hidden views and clear areas draw nothing and are
// not judged; the container background fills the widget by design.
std::vector<LayoutFinding> checkLayout(const platform::ui::FrameNode& tree, platform::ui::Size canvas);

// Which variants `check` lays out: every combination of the lists. Empty kinds: every widget and
// the Live Activity ("LiveActivity"); empty families or presentations: every one of each kind.
struct CheckSet {
    std::vector<std::string> kinds;
    std::vector<std::string> families;
    std::vector<std::string> presentations;
    std::vector<std::string> modes{"fullColor", "accented", "vibrant"};
    std::vector<std::string> appearances{"light", "dark"};
    std::vector<std::string> dynamicTypes{"xSmall", "small", "medium", "large", "xLarge", "xxLarge", "xxxLarge"};
    std::vector<std::string> locales{"en", "de"};
    std::string request = "timeline";
    // The Live Activity's states; empty: one playing and one paused.
    std::vector<metronome::ContentState> states;
};

inline constexpr std::string_view liveActivityKind = "LiveActivity";

// Categories from a list of names and ranges ("large", "xSmall..xxxLarge", "accessibility1..accessibility5").
// Throws platform::foundation::Error for a name that is no category.
std::vector<std::string> parseDynamicTypes(const std::vector<std::string>& items);

// Lays out every variant of the set, drawing nothing, and hands each with its findings to `report`.
// Throws platform::foundation::Error for a bad list before it lays out anything.
std::size_t runLayoutCheck(const CheckSet& set, HostEnvironment& environment,
                           const std::function<void(const RenderOptions&, const std::vector<LayoutFinding>&)>& report);

} // namespace host
