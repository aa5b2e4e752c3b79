/*
 * Builds view descriptions as values. Most modifier methods wrap the receiver in a new Modified
 * node, with the receiver as its child, and leave the receiver as it was, so a chain nests from
 * the inside out: Text(key).font(f).padding(18) is a padding around an environment change around a
 * text. The text attributes all pass through environment(), which stores a function to be applied
 * later. The image modifiers differ: they return a changed copy of the image node, with no
 * wrapper. The free functions at the end put a single node into a View.
 */
#include "platform/ui/View.h"

#include <limits>

namespace platform::ui {

View View::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
    return modified(modifier::Frame{width, height, alignment});
}
View View::frame(const modifier::FlexFrame& flex) const {
    return modified(flex);
}
// Only the maximum width is set. The other five bounds stay absent, so the height is left
// unconstrained by this modifier.
View View::frameMaxWidth(Alignment alignment) const {
    modifier::FlexFrame flex;
    flex.maxWidth = std::numeric_limits<double>::infinity();
    flex.alignment = alignment;
    return modified(flex);
}
View View::padding(double all) const {
    return padding(EdgeInsets::all(all));
}
View View::padding(EdgeInsets insets) const {
    return modified(modifier::Padding{insets});
}
View View::offset(double x, double y) const {
    return modified(modifier::Offset{x, y});
}
View View::overlay(View content, Alignment alignment) const {
    return modified(modifier::Overlay{std::move(content), alignment, false});
}
// Shares the Overlay modifier with overlay(); the last field, true here, is what puts the content
// behind the base view.
View View::background(View content, Alignment alignment) const {
    return modified(modifier::Overlay{std::move(content), alignment, true});
}
View View::fixedSize(bool horizontal, bool vertical) const {
    return modified(modifier::FixedSize{horizontal, vertical});
}
View View::layoutPriority(double value) const {
    return modified(modifier::LayoutPriority{value});
}
View View::clipShape(Shape shape) const {
    return modified(modifier::ClipShape{shape});
}
View View::opacity(double value) const {
    return modified(modifier::Opacity{value});
}
View View::hidden() const {
    return modified(modifier::Hidden{});
}
// The function is stored here, not run, and copies of the view share it. Whatever it captures must
// stay valid as long as any of them lives, which is why the setters below capture their arguments
// by value.
View View::environment(std::function<void(Environment&)> apply) const {
    return modified(modifier::Environment{std::move(apply)});
}
View View::font(Font f) const {
    return environment([f](Environment& e) { e.font = f; });
}
View View::foregroundStyle(const ForegroundStyle& style) const {
    return environment([style](Environment& e) { e.foreground = style; });
}
// An absent count is assigned too: lineLimit(std::nullopt) replaces the limit the environment held
// instead of keeping it.
View View::lineLimit(std::optional<int> lines) const {
    return environment([lines](Environment& e) { e.lineLimit = lines; });
}
View View::minimumScaleFactor(double factor) const {
    return environment([factor](Environment& e) { e.minimumScaleFactor = factor; });
}
View View::multilineTextAlignment(TextAlignment alignment) const {
    return environment([alignment](Environment& e) { e.multilineTextAlignment = alignment; });
}
View View::tracking(double value) const {
    return environment([value](Environment& e) { e.tracking = value; });
}
View View::lineSpacing(double value) const {
    return environment([value](Environment& e) { e.lineSpacing = value; });
}
View View::contentShape(Shape shape, EdgeInsets outsets) const {
    return modified(modifier::ContentShape{shape, outsets});
}
View View::allowsHitTesting(bool enabled) const {
    return modified(modifier::AllowsHitTesting{enabled});
}
// Each accessibility call adds its own modifier and nothing is merged here: a label followed by
// accessibilityHidden() gives a hidden modifier without a label around one that has the label.
View View::accessibilityLabel(std::string label) const {
    return modified(modifier::Accessibility{std::move(label), false, false});
}
View View::accessibilityHidden(bool hidden) const {
    return modified(modifier::Accessibility{std::nullopt, hidden, false});
}
View View::accessibilityElementCombined() const {
    return modified(modifier::Accessibility{std::nullopt, false, true});
}
View View::id(std::string identity) const {
    return modified(modifier::Identity{std::move(identity)});
}
View View::widgetURL(foundation::URL url) const {
    return modified(modifier::WidgetURL{std::move(url)});
}
View View::containerBackground(View content) const {
    return modified(modifier::ContainerBackground{std::move(content)});
}
// Sets one flag and leaves the others unsaid. For the optional flags absent is not the same as
// false: widgetAccentable(false) stores false, while invalidatableContent() stores no accentable
// value.
View View::widgetAccentable(bool accentable) const {
    return modified(modifier::WidgetFlags{accentable, false, {}, {}});
}
View View::invalidatableContent() const {
    return modified(modifier::WidgetFlags{std::nullopt, true, {}, {}});
}
View View::contentTransitionNumericText(double value) const {
    return modified(modifier::ContentTransition{value});
}
View View::privacySensitive(bool sensitive) const {
    return modified(modifier::WidgetFlags{std::nullopt, false, sensitive, {}});
}
View View::activitySystemActionForegroundColor(Color color) const {
    return modified(modifier::WidgetFlags{std::nullopt, false, {}, std::move(color)});
}

namespace {

// Looks at the outermost node only. Image("a").padding(4).resizable() comes back unchanged,
// because its content is a Modified, so image modifiers must come before the wrapping ones. The
// node is copied because the content is const and may be shared with other views.
View withImage(const View& view, const std::function<void(node::Image&)>& change) {
    const auto* image = std::get_if<node::Image>(&view.content());
    if (image == nullptr) return view;
    node::Image copy = *image;
    change(copy);
    return View(copy);
}

} // namespace

// Each image modifier sets one flag on the copy and keeps the rest, so they can be chained in any
// order and still give a single image node.
View View::resizable() const {
    return withImage(*this, [](node::Image& i) { i.resizable = true; });
}
View View::aspectRatioFit() const {
    return withImage(*this, [](node::Image& i) { i.aspectFit = true; });
}
View View::renderingModeTemplate() const {
    return withImage(*this, [](node::Image& i) { i.templateRendering = true; });
}

// Follows the modified child only, never an overlay's or background's content. The result points
// into the view's shared content, so it is valid only while some view still holds that content.
const node::Text* shownText(const View& view) {
    const View* v = &view;
    while (const auto* modified = std::get_if<Modified>(&v->content())) v = &modified->child;
    return std::get_if<node::Text>(&v->content());
}

View VStack(Alignment alignment, double spacing, std::vector<View> children) {
    return View(node::Stack{Axis::vertical, alignment, spacing, std::move(children)});
}
View HStack(Alignment alignment, double spacing, std::vector<View> children) {
    return View(node::Stack{Axis::horizontal, alignment, spacing, std::move(children)});
}
View ZStack(Alignment alignment, std::vector<View> children) {
    return View(node::ZStack{alignment, std::move(children)});
}
View Spacer(double minLength) {
    return View(node::Spacer{minLength});
}
View Text(foundation::LocalizedStringResource key) {
    return View(node::Text{std::move(key)});
}
// The argument's type picks the alternative in the node: a std::string is text shown as it is, a
// LocalizedStringResource a key.
View Verbatim(std::string text) {
    return View(node::Text{std::move(text)});
}
View Number(std::string text) {
    return View(node::Text{std::move(text), true});
}
View TimerText(foundation::Date start, foundation::Date end, std::optional<foundation::Date> pauseTime) {
    return View(node::TimerText{start, end, pauseTime});
}
View Image(std::string assetName) {
    return View(node::Image{std::move(assetName), false});
}
View SystemImage(std::string symbolName) {
    return View(node::Image{std::move(symbolName), true});
}
View ColorView(Color color) {
    return View(node::ColorFill{std::move(color)});
}
View Fill(Shape shape, Color color) {
    return View(node::ShapeView{shape, std::move(color), std::nullopt});
}
// A present width means a stroke, even a width of 0; only the nullopt that Fill passes means
// filled.
View StrokeBorder(Shape shape, Color color, double lineWidth) {
    return View(node::ShapeView{shape, std::move(color), lineWidth});
}
// The numbers are stored as given, without clamping: 12 in a range of 0 to 10 stays 12 in the
// node.
View Gauge(double value, double minimum, double maximum, View currentValueLabel, View minimumLabel, View maximumLabel) {
    return View(node::Gauge{value, minimum, maximum, std::move(currentValueLabel), std::move(minimumLabel),
                            std::move(maximumLabel)});
}
View ViewThatFits(std::vector<View> children) {
    return View(node::ViewThatFits{std::move(children)});
}
// The content cannot be built yet, since it depends on a size; the function is kept in the node,
// and its captures must live as long.
View GeometryReader(std::function<View(Size)> content) {
    return View(node::GeometryReader{std::move(content)});
}
View Link(foundation::URL destination, View label) {
    return View(node::Link{std::move(destination), std::move(label)});
}
View Button(IntentAction intent, View label, bool enabled) {
    return View(node::Button{std::move(intent), enabled, std::move(label)});
}
// The style takes the state as an argument, so the look for either state can be drawn from one
// node, not only that of isOn.
View Toggle(bool isOn, IntentAction intent, View label, std::function<View(bool isOn)> style) {
    return View(node::Toggle{isOn, std::move(intent), std::move(label), std::move(style)});
}

} // namespace platform::ui
