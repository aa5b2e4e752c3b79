// Layout of view trees built from the input with the builders the widgets use, texts set by the
// fake measurer. Every tree must lay out to finite frames with no negative size, and its root
// must be the size that measuring alone gives. Trees made only of views that take no more than
// they are offered (stacks without spacing, flexible frames with no minimum, shapes, resizable
// images, overlays, ...) must also keep every frame inside its parent's, and the root inside the
// widget.

#include <functional>

#include "fuzz/FuzzSupport.h"
#include "platform/ui/Layout.h"

using namespace platform::ui;

namespace {

const FakeTextMeasurer measurer;
const LayoutServices services{
    measurer, [](const platform::foundation::LocalizedStringResource& key, const Environment&) { return key.key; },
    [](const node::Image& image, const Environment& env) {
        const double size = resolve(env.font, env.dynamicTypeSize).size;
        return image.systemSymbol ? Size{size, size} : Size{100, 100};
    }};

Alignment alignmentOf(std::size_t i) {
    return {static_cast<HorizontalAlignment>(i % 3), static_cast<VerticalAlignment>(i / 3 % 3)};
}

// Every value is read off the input in the order written: never two reads in one call's
// arguments, whose order the compiler chooses, so an input makes the same tree in every build.
class Generator {
public:
    Generator(fuzz::Bytes& in, bool fitting) : in_(in), fitting_(fitting) {}

    View view(int depth) {
        if (depth > 10 || --budget_ <= 0 || in_.empty()) return leaf();
        const std::size_t choice = in_.pick(fitting_ ? 9 : 11);
        switch (choice) {
        case 0:
        case 1: {
            std::vector<View> children;
            const std::size_t count = in_.pick(5);
            for (std::size_t i = 0; i < count; ++i) children.push_back(view(depth + 1));
            const double spacing = fitting_ ? 0 : length();
            return choice == 0 ? VStack(alignmentOf(in_.byte()), spacing, std::move(children))
                               : HStack(alignmentOf(in_.byte()), spacing, std::move(children));
        }
        case 2: {
            std::vector<View> children;
            const std::size_t count = in_.pick(4);
            for (std::size_t i = 0; i < count; ++i) children.push_back(view(depth + 1));
            return ZStack(alignmentOf(in_.byte()), std::move(children));
        }
        case 3: {
            std::vector<View> children;
            const std::size_t count = in_.pick(4);
            for (std::size_t i = 0; i < count; ++i) children.push_back(view(depth + 1));
            return ViewThatFits(std::move(children));
        }
        case 4: {
            // Its content is made when the reader knows its size.
            const View content = view(depth + 1);
            const bool half = in_.boolean();
            return GeometryReader([content, half](Size size) {
                if (!half) return content; // NOLINT(performance-no-automatic-move): asked again on each layout
                return VStack(Alignment::center(), 0, {content, ColorView(Color::black())})
                    .frame(modifier::FlexFrame{std::nullopt, std::nullopt, size.width / 2, std::nullopt, std::nullopt,
                                               size.height / 2, Alignment::topLeading()});
            });
        }
        case 5: {
            const View label = view(depth + 1);
            return Button(IntentAction{"FuzzIntent", {}}, label, in_.boolean());
        }
        case 6: return Link(platform::foundation::URL("metronome://main"), view(depth + 1));
        case 7: {
            const View on = view(depth + 1), off = view(depth + 1);
            return Toggle(in_.boolean(), IntentAction{"FuzzToggle", {}}, Verbatim("label"),
                          [on, off](bool isOn) { return isOn ? on : off; });
        }
        case 8: return modified(view(depth + 1), depth);
        case 9: {
            const double value = length(), low = length(), high = length();
            const View label = view(depth + 1), lowLabel = view(depth + 1), highLabel = view(depth + 1);
            return Gauge(value, low, high, label, lowLabel, highLabel);
        }
        default: return modified(leaf(), depth);
        }
    }

private:
    fuzz::Bytes& in_;
    bool fitting_;
    int budget_ = 64;

    // A length as the widgets write them: whole and half points, a few common sizes.
    double length() {
        static constexpr double common[] = {0, 1, 2, 4, 8, 12, 16, 24, 44, 72, 100, 158, 338, 1000};
        const std::uint8_t b = in_.byte();
        if (b < 2 * std::size(common)) return common[b % std::size(common)];
        return static_cast<double>(b - 2 * std::size(common)) * 1.5;
    }
    std::optional<double> maybeLength() {
        if (in_.boolean()) return std::nullopt;
        return length();
    }

    View leaf() {
        switch (in_.pick(fitting_ ? 5 : 9)) {
        case 0: return ColorView(Color::rgba(0.2, 0.4, 0.6));
        case 1: return Fill(Shape::capsule(), Color::white());
        case 2: {
            const double radius = length();
            return StrokeBorder(Shape::roundedRectangle(radius), Color::black(), length());
        }
        case 3: return in_.boolean() ? Image("Art").resizable() : Image("Art").resizable().aspectRatioFit();
        case 4: return Spacer();
        case 5: return Spacer(length());
        case 6: return Verbatim(in_.string(40));
        case 7: return in_.boolean() ? Image("Art") : SystemImage("play.fill");
        default: {
            // Timers with any dates the app may store.
            const auto date = [&] {
                const double magnitude[] = {0, 1, 59, 3600, 6e4, 1e9, 1e15, 1e300};
                const double sign = in_.boolean() ? -1 : 1;
                return platform::foundation::Date(sign * magnitude[in_.pick(std::size(magnitude))]);
            };
            const auto start = date(), end = date();
            return TimerText(start, end, in_.boolean() ? std::optional(date()) : std::nullopt);
        }
        }
    }

    View modified(const View& child, int depth) {
        const std::size_t choice = in_.pick(fitting_ ? 12 : 20);
        switch (choice) {
        case 0: {
            // Flexible, with no minimum.
            modifier::FlexFrame flex;
            flex.idealWidth = maybeLength();
            flex.maxWidth = in_.boolean() ? std::optional(std::numeric_limits<double>::infinity()) : maybeLength();
            flex.idealHeight = maybeLength();
            flex.maxHeight = in_.boolean() ? std::optional(std::numeric_limits<double>::infinity()) : maybeLength();
            flex.alignment = alignmentOf(in_.byte());
            return child.frame(flex);
        }
        case 1: return child.frameMaxWidth(alignmentOf(in_.byte()));
        case 2: {
            const View overlay = view(depth + 1);
            return child.overlay(overlay, alignmentOf(in_.byte()));
        }
        case 3: {
            const View background = view(depth + 1);
            return child.background(background, alignmentOf(in_.byte()));
        }
        case 4: {
            const double x = length() - 50;
            return child.offset(x, length() - 50);
        }
        case 5: return child.clipShape(Shape::circle()).opacity(0.5);
        case 6: return child.hidden();
        case 7: return child.layoutPriority(static_cast<double>(in_.pick(5)) - 2);
        case 8: return child.containerBackground(view(depth + 1));
        case 9: return child.contentShape(Shape::rectangle(), EdgeInsets::all(length())).accessibilityLabel("x");
        case 10: {
            const auto style = static_cast<TextStyle>(in_.pick(11));
            return child.font(in_.boolean() ? Font::style(style) : Font::system(length() + 1))
                .environment([size = static_cast<DynamicTypeSize>(in_.pick(12))](Environment& env) {
                    env.dynamicTypeSize = size;
                });
        }
        case 11: return child.widgetURL(platform::foundation::URL("metronome://main")).id("id");
        // Views that may take more than they are offered.
        case 12: {
            const auto width = maybeLength(), height = maybeLength();
            return child.frame(width, height, alignmentOf(in_.byte()));
        }
        case 13: {
            modifier::FlexFrame flex{maybeLength(), maybeLength(), maybeLength(),          maybeLength(),
                                     maybeLength(), maybeLength(), alignmentOf(in_.byte())};
            return child.frame(flex);
        }
        case 14: return child.padding(EdgeInsets{length(), length(), length(), length()});
        case 15: {
            const bool horizontal = in_.boolean();
            return child.fixedSize(horizontal, in_.boolean());
        }
        case 16:
            return child.lineLimit(in_.boolean() ? std::optional<int>(static_cast<int>(in_.pick(4))) : std::nullopt);
        case 17: return child.minimumScaleFactor(static_cast<double>(in_.pick(11)) / 10);
        case 18: return child.tracking(length() / 10).lineSpacing(length() / 10);
        default: return child.multilineTextAlignment(static_cast<TextAlignment>(in_.pick(3)));
        }
    }
};

constexpr double tolerance = 1e-6;

bool inside(const Rect& inner, const Rect& outer) {
    const double slack = tolerance * (1 + std::max(std::fabs(outer.maxX()), std::fabs(outer.maxY())));
    return outer.contains(inner, slack);
}

// Every frame lies inside the one that holds it: its parent's (moved by an offset), or for a
// container background the widget.
void checkContained(const FrameNode& node, const Rect& holder, const Rect& widget) {
    const Rect& own = node.kind == FrameKind::containerBackgroundContent ? widget : holder;
    FUZZ_CHECK(inside(node.frame, own));
    Rect forChildren = node.frame;
    if (const auto* offset = node.modifier<modifier::Offset>())
        forChildren = forChildren.offsetBy(offset->x, offset->y);
    for (const auto& child : node.children) checkContained(child, forChildren, widget);
}

void checkFinite(const FrameNode& node) {
    const auto& f = node.frame;
    FUZZ_CHECK(std::isfinite(f.origin.x) && std::isfinite(f.origin.y));
    FUZZ_CHECK(std::isfinite(f.size.width) && std::isfinite(f.size.height));
    FUZZ_CHECK(f.size.width >= 0 && f.size.height >= 0);
    for (const auto& child : node.children) checkFinite(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const bool fitting = in.boolean();
    // The widget's size, or (not when checking containment) no proposal on an axis.
    const auto proposed = [&]() -> std::optional<double> {
        const std::uint8_t b = in.byte();
        if (!fitting && b == 255) return std::nullopt;
        return static_cast<double>(b) * 2;
    };
    const ProposedSize proposal{proposed(), proposed()};
    Environment env;
    env.now = platform::foundation::Date(1000);
    const View view = Generator(in, fitting).view(0);

    const FrameNode tree = layout(view, proposal, env, services, {10, 20});
    checkFinite(tree);
    FUZZ_CHECK(tree.frame.origin == (Point{10, 20}));
    FUZZ_CHECK(sizeThatFits(view, proposal, env, services) == tree.frame.size);
    if (fitting) {
        const Rect widget{{10, 20}, {*proposal.width, *proposal.height}};
        checkContained(tree, widget, widget);
    }
    return 0;
}
