#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/HostEnvironment.h"
#include "host/render/Devices.h"
#include "host/render/Target.h"
#include "host/render/WidgetRendering.h"
#include "platform/foundation/EnumTable.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RenderBackend.h"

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
    // The picture sets a text in other lines than the tree says (or draws a text the tree lacks).
    drawnUnlikeTree,
    // A text crosses an opaque element that is not its own background (a plate, an outline, a
    // symbol), or is covered by one.
    textOverElement,
    // A text cut down to nothing useful: one character or none before its ellipsis.
    cutToNothing,
    // A number that lost a digit: cut with an ellipsis after a digit, or clipped.
    numberCut,
    // Texts of one row that differ but read the same once cut: they cannot be told apart.
    indistinct,
};

inline constexpr platform::foundation::EnumTable layoutFindingNames{std::array{
    std::pair{LayoutFindingKind::overlap, std::string_view("overlap")},
    std::pair{LayoutFindingKind::truncated, std::string_view("truncated")},
    std::pair{LayoutFindingKind::shrunk, std::string_view("shrunk")},
    std::pair{LayoutFindingKind::wordBroken, std::string_view("wordBroken")},
    std::pair{LayoutFindingKind::missingGlyph, std::string_view("missingGlyph")},
    std::pair{LayoutFindingKind::drawnUnlikeTree, std::string_view("drawnUnlikeTree")},
    std::pair{LayoutFindingKind::textOverElement, std::string_view("textOverElement")},
    std::pair{LayoutFindingKind::cutToNothing, std::string_view("cutToNothing")},
    std::pair{LayoutFindingKind::numberCut, std::string_view("numberCut")},
    std::pair{LayoutFindingKind::indistinct, std::string_view("indistinct")},
    std::pair{LayoutFindingKind::outsideWidget, std::string_view("outsideWidget")},
    std::pair{LayoutFindingKind::smallControl, std::string_view("smallControl")},
    std::pair{LayoutFindingKind::unlabelledControl, std::string_view("unlabelledControl")},
}};

struct LayoutFinding {
    LayoutFindingKind kind;
    // The texts concerned (one, or the two that overlap; a text and the element it crosses), or
    // what the control is.
    std::vector<std::string> subjects;
    // Where: the element's frame (a text: what its glyphs cover).
    platform::ui::Rect frame;
};

// Checks one laid-out widget of `canvas` size. Hidden views and clear areas draw nothing and are
// not judged; the container background fills the widget by design. With `drawn` (what the
// renderer reports it sets for the tree's display list), also that the picture draws each text
// in the tree's lines.
std::vector<LayoutFinding> checkLayout(const platform::ui::FrameNode& tree, platform::ui::Size canvas,
                                       const std::vector<platform::ui::DrawnText>* drawn = nullptr);

// Which variants `check` lays out: every combination of the lists. Empty kinds: every surface of
// the bundle (each widget, and the Live Activity by its kind); empty families or presentations:
// every one each surface offers.
struct CheckSet {
    std::vector<std::string> kinds;
    std::vector<std::string> families;
    std::vector<std::string> presentations;
    std::vector<std::string> modes{"fullColor", "accented", "vibrant"};
    std::vector<std::string> appearances{"light", "dark"};
    std::vector<std::string> dynamicTypes{"xSmall", "small", "medium", "large", "xLarge", "xxLarge", "xxxLarge"};
    // Long weekday names (de, ta) and right-to-left scripts (he, ar, fa) among them.
    std::vector<std::string> locales{"en", "de", "he", "ar", "fa", "ta"};
    // Device ids; empty: every device (a device without a Dynamic Island shows the Live Activity
    // on its lock screen only).
    std::vector<std::string> devices;
    std::string request = "timeline";
    // The Live Activity's states; empty: one playing and one paused at 12:34, and a four-digit
    // tempo playing and paused at 102:05.
    std::vector<metronome::ContentState> states;
    // Processes laying out at once (the findings are the same, in the same order, whatever the
    // number).
    unsigned workers = 1;
};

// Categories from a list of names and ranges ("large", "xSmall..xxxLarge", "accessibility1..accessibility5").
// Throws platform::foundation::Error for a name that is no category.
std::vector<std::string> parseDynamicTypes(const std::vector<std::string>& items);

// One variant of a check: how it was drawn, and on which device.
struct CheckedVariant {
    RenderOptions options;
    const Device* device = nullptr;
};

// A finding as one JSON object: its kind ("finding"), the variant (device, widget kind and family
// or the Live Activity's presentation and play state, mode, appearance, Dynamic Type, locale),
// its subjects and the frame, in points to the hundredth.
platform::json::Json findingJson(const CheckedVariant& variant, const LayoutFinding& finding);

// Lays out every variant of the set, drawing no pixels (the renderer only says which lines it
// sets), and hands each finding (as findingJson gives it) to `report`, variant by variant in the
// set's order. Throws platform::foundation::Error for a bad list before it lays out anything.
std::size_t runLayoutCheck(const CheckSet& set, HostEnvironment& environment,
                           const std::function<void(const platform::json::Json& finding)>& report);

} // namespace host
