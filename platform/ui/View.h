#pragma once

// Declarative views: immutable values that describe what to draw, built with functions that read
// like the element trees they describe (VStack(...), Text(...).font(...).padding(18)). A view
// never knows its frame: layout (Layout.h) turns a view into a separate tree of frames.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedStringResource.h"
#include "platform/foundation/URL.h"
#include "platform/intents/AppIntent.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Style.h"

namespace platform::ui {

using intents::IntentAction;

// What a view is: one of the nodes below, or a view with a modifier. Named here, before the
// nodes, so that a node can hold its views as `View` values: a view's content is shared, so
// holding one costs a pointer.
namespace node {
struct Empty;
struct Stack;
struct ZStack;
struct Spacer;
struct Text;
struct TimerText;
struct Image;
struct ColorFill;
struct ShapeView;
struct Gauge;
struct ViewThatFits;
struct GeometryReader;
struct Link;
struct Button;
struct Toggle;
} // namespace node
struct Modified;

using ViewContent = std::variant<node::Empty, node::Stack, node::ZStack, node::Spacer, node::Text, node::TimerText,
                                 node::Image, node::ColorFill, node::ShapeView, node::Gauge, node::ViewThatFits,
                                 node::GeometryReader, node::Link, node::Button, node::Toggle, Modified>;

namespace modifier {
struct FlexFrame;
} // namespace modifier

class View {
public:
    View();
    explicit View(ViewContent content);

    const ViewContent& content() const;
    // Shared ownership of the description, for what must outlive this value (the frame tree).
    const std::shared_ptr<const ViewContent>& shared() const { return content_; }

    // Layout.
    View frame(std::optional<double> width, std::optional<double> height, Alignment alignment = {}) const;
    View frame(const modifier::FlexFrame& flex) const;
    // Unlimited width (and/or height), aligned: fills what its parent proposes.
    View frameMaxWidth(Alignment alignment = {}) const;
    View padding(double all) const;
    View padding(EdgeInsets insets) const;
    View offset(double x, double y) const;
    View overlay(View content, Alignment alignment = {}) const;
    View background(View content, Alignment alignment = {}) const;
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    View layoutPriority(double value) const;

    // Drawing.
    View clipShape(Shape shape) const;
    View opacity(double value) const;
    View hidden() const;

    // Text attributes, for every text below.
    View font(Font font) const;
    View foregroundStyle(const ForegroundStyle& style) const;
    View foregroundColor(Color color) const { return foregroundStyle(ForegroundStyle::of(std::move(color))); }
    View lineLimit(std::optional<int> lines) const;
    View minimumScaleFactor(double factor) const;
    View multilineTextAlignment(TextAlignment alignment) const;
    View tracking(double value) const;
    // Digits roll when the value differs from the previous entry's.
    View contentTransitionNumericText(double value) const;
    View lineSpacing(double value) const;
    View environment(std::function<void(Environment&)> apply) const;

    // Touches and accessibility.
    View contentShape(Shape shape, EdgeInsets outsets = {}) const;
    View allowsHitTesting(bool enabled) const;
    View accessibilityLabel(std::string label) const;
    View accessibilityHidden(bool hidden = true) const;
    View accessibilityElementCombined() const;
    View id(std::string identity) const;

    // For the widget host.
    View widgetURL(foundation::URL url) const;
    View containerBackground(View content) const;
    View widgetAccentable(bool accentable = true) const;
    View invalidatableContent() const;
    View privacySensitive(bool sensitive) const;
    // A Live Activity's: the colour of the buttons the system draws on it.
    View activitySystemActionForegroundColor(Color color) const;

    // Images only: the image modifiers (other views are returned unchanged).
    View resizable() const;
    View aspectRatioFit() const;
    View renderingModeTemplate() const;

private:
    template <class M>
    View modified(M modifier) const;
    std::shared_ptr<const ViewContent> content_;
};

namespace node {

struct Empty {};
struct Stack {
    Axis axis;
    // Across the axis: for a vertical stack the horizontal alignment, and the other way round.
    Alignment alignment;
    double spacing;
    std::vector<View> children;
};
struct ZStack {
    Alignment alignment;
    std::vector<View> children;
};
struct Spacer {
    double minLength;
};
struct Text {
    // A key of a string table, or text shown as it is.
    std::variant<foundation::LocalizedStringResource, std::string> content;
    // A number (a tempo, a total): never cut, since a number missing a digit reads as another.
    bool number = false;
};
// Self-updating elapsed time from start (standing at pauseTime when given), minutes not rolled
// into hours.
struct TimerText {
    foundation::Date start;
    foundation::Date end;
    std::optional<foundation::Date> pauseTime;
};
struct Image {
    std::string name;
    bool systemSymbol = false;
    bool resizable = false;
    bool aspectFit = false;
    // Drawn in its foreground colour, following its alpha.
    bool templateRendering = false;
};
struct ColorFill {
    Color color;
};
struct ShapeView {
    Shape shape;
    Color color;
    // Absent: filled; else a stroke of this width along the inside edge.
    std::optional<double> strokeWidth;
};
// The accessory circular gauge: a ring open at the bottom, filled to the value's share of the
// range, with the current-value label in the middle and the bound labels at the ring's ends.
struct Gauge {
    double value, minimum, maximum;
    View currentValueLabel, minimumLabel, maximumLabel;
};
struct ViewThatFits {
    std::vector<View> children;
};
struct GeometryReader {
    std::function<View(Size)> content;
};
struct Link {
    foundation::URL destination;
    View label;
};
struct Button {
    IntentAction intent;
    bool enabled = true;
    View label;
};
struct Toggle {
    bool isOn;
    IntentAction intent;
    View label;
    // Draws the toggle for an on state.
    std::function<View(bool isOn)> style;
};

} // namespace node

namespace modifier {

struct Frame {
    std::optional<double> width, height;
    Alignment alignment;
};
struct FlexFrame {
    std::optional<double> minWidth, idealWidth, maxWidth, minHeight, idealHeight, maxHeight;
    Alignment alignment;
};
struct Padding {
    EdgeInsets insets;
};
struct Offset {
    double x, y;
};
// Secondary content laid out in the base view's size.
struct Overlay {
    View content;
    Alignment alignment;
    bool behind; // a background rather than an overlay
};
struct ClipShape {
    Shape shape;
};
struct Opacity {
    double value;
};
struct Hidden {};
struct FixedSize {
    bool horizontal, vertical;
};
struct LayoutPriority {
    double value;
};
// Changes to the environment of everything below.
struct Environment {
    std::function<void(ui::Environment&)> apply;
};
struct ContentShape {
    Shape shape;
    // How far the shape reaches beyond the frame on each edge: a small control's tap area grows
    // without changing the layout.
    EdgeInsets outsets;
};
struct AllowsHitTesting {
    bool enabled;
};
struct Accessibility {
    std::optional<std::string> label;
    bool hidden = false;
    bool combine = false;
};
struct Identity {
    std::string id;
};
struct WidgetURL {
    foundation::URL url;
};
struct ContainerBackground {
    View content;
};
// Flags the host reads: accent group, invalidatable content, privacy, and the colour in which
// the system draws its own action buttons on a Live Activity.
struct WidgetFlags {
    std::optional<bool> accentable;
    bool invalidatable = false;
    std::optional<bool> privacySensitive;
    std::optional<Color> systemActionForeground;
};
// How the content changes between two entries: a number's digits roll from one value to the
// next. A still picture draws the value it has; the host reads the key.
struct ContentTransition {
    double numericValue;
};

} // namespace modifier

using Modifier =
    std::variant<modifier::Frame, modifier::FlexFrame, modifier::Padding, modifier::Offset, modifier::Overlay,
                 modifier::ClipShape, modifier::Opacity, modifier::Hidden, modifier::FixedSize,
                 modifier::LayoutPriority, modifier::Environment, modifier::ContentShape, modifier::AllowsHitTesting,
                 modifier::Accessibility, modifier::Identity, modifier::WidgetURL, modifier::ContainerBackground,
                 modifier::WidgetFlags, modifier::ContentTransition>;

// A view with a modifier: one child, the view modified.
struct Modified {
    Modifier modifier;
    View child;
};

inline View::View(ViewContent content) : content_(std::make_shared<const ViewContent>(std::move(content))) {}
inline View::View() : View(node::Empty{}) {}
inline const ViewContent& View::content() const {
    return *content_;
}

template <class M>
View View::modified(M modifier) const {
    return View(Modified{std::move(modifier), *this});
}

// The text a view shows through its modifiers (a toggle's label, say); null when it is no text.
const node::Text* shownText(const View& view);

// Primitives.
View VStack(Alignment alignment, double spacing, std::vector<View> children);
View HStack(Alignment alignment, double spacing, std::vector<View> children);
View ZStack(Alignment alignment, std::vector<View> children);
View Spacer(double minLength = 0);
View Text(foundation::LocalizedStringResource key);
View Verbatim(std::string text);
// A number shown as it is ("120", "4/4", "12:34", "3 h 20 m"): set like any text, it shrinks to
// its minimum scale factor, and where it would still be cut, it shrinks on until it fits instead.
// It never ends in an ellipsis. A timer text is one too.
View Number(std::string text);
View TimerText(foundation::Date start, foundation::Date end, std::optional<foundation::Date> pauseTime);
View Image(std::string assetName);
View SystemImage(std::string symbolName);
View ColorView(Color color);
View Fill(Shape shape, Color color);
View StrokeBorder(Shape shape, Color color, double lineWidth);
View Gauge(double value, double minimum, double maximum, View currentValueLabel, View minimumLabel, View maximumLabel);
View ViewThatFits(std::vector<View> children);
View GeometryReader(std::function<View(Size)> content);
View Link(foundation::URL destination, View label);
View Button(IntentAction intent, View label, bool enabled = true);
View Toggle(bool isOn, IntentAction intent, View label, std::function<View(bool isOn)> style);

} // namespace platform::ui
