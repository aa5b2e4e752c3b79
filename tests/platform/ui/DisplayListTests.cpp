/*
 * Lays small views out in a 100 × 100 canvas, turns the layout tree into a flat list of draw
 * commands and checks the kinds, colours and order of those commands. Most tests go through one
 * helper that runs layout and then the display list builder, with a fake text measurer and a
 * one-name palette, so results depend on no real fonts or assets. Rendering mode, appearance and
 * options are the inputs varied. The last test skips layout and builds lists by hand, to compare
 * two of them for the area that changed.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/ui/DisplayList.h"

using namespace platform::ui;

namespace {

// Defined before the services that take it: objects in one source file are initialised in order of
// definition.
const FakeTextMeasurer drawingText;
// Every image measures 20 × 20, whatever its name or environment.
const LayoutServices drawingServices{drawingText, nullptr, [](const node::Image&, const Environment&) {
                                         return Size{20, 20};
                                     }};

// Knows one name, whose blue halves in the dark, so a test can tell which appearance was looked
// up. Any other name gives nothing, which the unknown-colour test relies on.
std::optional<RGBA> palette(const std::string& name, Appearance appearance) {
    if (name == "Brand") return appearance == Appearance::dark ? RGBA{0, 0, 0.5, 1} : RGBA{0, 0, 1, 1};
    return std::nullopt;
}

// Layout and the list builder must get the same 100 × 100 size. The tree is built afresh on each
// call, so two calls share no state.
DisplayList draw(const View& view, WidgetRenderingMode mode, Appearance appearance = Appearance::light,
                 const DisplayOptions& options = {}) {
    const auto tree = layout(view, {100, 100}, Environment{}, drawingServices);
    return buildDisplayList(tree, {100, 100}, palette, mode, appearance, options);
}

// A background, a half-transparent red shape, a text in the brand colour, a hidden shape.
View sample() {
    // The tests index commands by this order. In full colour the background is 0, the capsule 1
    // and the text 2; where the background is dropped, capsule and text move down to 0 and 1.
    return VStack({}, 0,
                  {Fill(Shape::capsule(), Color::rgba(1, 0, 0, 0.5)).frame(40, 20),
                   Verbatim("Hi").foregroundColor(Color::named("Brand")),
                   Fill(Shape::circle(), Color::black()).frame(5, 5).hidden()})
        .containerBackground(ColorView(Color::rgba(0.2, 0.2, 0.2)));
}

std::vector<DrawCommand::Kind> kinds(const DisplayList& list) {
    std::vector<DrawCommand::Kind> out;
    for (const auto& c : list.commands) out.push_back(c.kind);
    return out;
}

} // namespace

TEST(DisplayList, FullColourDrawsEverythingVisibleInItsColours) {
    const auto list = draw(sample(), WidgetRenderingMode::fullColor);
    EXPECT_FALSE(list.backdrop);
    using K = DrawCommand::Kind;
    // The hidden circle would show up here as a third fill.
    EXPECT_EQ(kinds(list), (std::vector{K::fill, K::fill, K::text}));
    EXPECT_EQ(list.commands[0].color, (RGBA{0.2, 0.2, 0.2, 1}));
    EXPECT_EQ(list.commands[1].color, (RGBA{1, 0, 0, 0.5}));
    EXPECT_EQ(list.commands[1].shape.kind, Shape::Kind::capsule);
    EXPECT_EQ(list.commands[2].textRequest.text, "Hi");
    EXPECT_EQ(list.commands[2].color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(draw(sample(), WidgetRenderingMode::fullColor, Appearance::dark).commands[2].color, (RGBA{0, 0, 0.5, 1}));
}

TEST(DisplayList, AccentedDropsTheBackgroundAndTintsByAlpha) {
    const auto list = draw(sample(), WidgetRenderingMode::accented);
    ASSERT_TRUE(list.backdrop);
    // An assertion, not an expectation: the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(list.commands.size(), 2u);
    // The capsule's red is discarded and only its alpha of 0.5 survives, on the white used when
    // the options set no tint.
    EXPECT_EQ(list.commands[0].color, (RGBA{1, 1, 1, 0.5}));
    EXPECT_EQ(list.commands[1].color, (RGBA{1, 1, 1, 1}));
    // Text is drawn in one colour by its coverage too, so that a colour glyph (an emoji) follows.
    EXPECT_EQ(list.commands[1].grayscale, 1);
    EXPECT_EQ(draw(sample(), WidgetRenderingMode::fullColor).commands[2].grayscale, 0);
}

TEST(DisplayList, VibrantDrawsLuminance) {
    const auto list = draw(sample(), WidgetRenderingMode::vibrant);
    ASSERT_EQ(list.commands.size(), 2u);
    // Pure red has luminance 0.2126 × 1 + 0.7152 × 0 + 0.0722 × 0 = 0.2126. The brand blue below
    // gives 0.0722 in the same way.
    EXPECT_NEAR(list.commands[0].color.red, 0.2126, 1e-9);
    // Equal channels show that the result is a grey; the alpha is carried over unchanged.
    EXPECT_EQ(list.commands[0].color.red, list.commands[0].color.blue);
    EXPECT_EQ(list.commands[0].color.alpha, 0.5);
    EXPECT_NEAR(list.commands[1].color.green, 0.0722, 1e-9);
    EXPECT_FALSE(list.backdrop) << "a lock-screen widget is drawn over what is behind it";
}

TEST(DisplayList, LayersClipsAndUnknownColours) {
    const auto list = draw(ColorView(Color::named("Nowhere")).frame(10, 10).opacity(0.5).clipShape(Shape::circle()),
                           WidgetRenderingMode::fullColor);
    using K = DrawCommand::Kind;
    // The clip was applied after the opacity, so it is the outer pair. Pushes and pops must nest,
    // the last opened closing first.
    EXPECT_EQ(kinds(list), (std::vector{K::pushClip, K::pushLayer, K::fill, K::popLayer, K::popClip}));
    // The layer is composited at its end, so its end must know the opacity too.
    EXPECT_EQ(list.commands[1].opacity, 0.5);
    EXPECT_EQ(list.commands[3].opacity, 0.5);
    // An unknown colour shows as magenta, to be seen.
    EXPECT_EQ(list.commands[2].color, (RGBA{1, 0, 1, 1}));
}

TEST(DisplayList, AccentGroupTakesTheTintTheRestStaysWhite) {
    // One text for each case: marked, not marked, and marked twice with opposite values, where the
    // inner false wins over the outer true.
    const View view = VStack({}, 0,
                             {Verbatim("accent").foregroundColor(Color::rgba(0, 0, 0, 0.5)).widgetAccentable(),
                              Verbatim("primary").foregroundColor(Color::named("Brand")),
                              // The nearest mark decides.
                              Verbatim("unmarked").widgetAccentable(false).widgetAccentable(true)});
    DisplayOptions options;
    options.tint = {1, 0.5, 0, 1};
    const auto list = draw(view, WidgetRenderingMode::accented, Appearance::light, options);
    ASSERT_EQ(list.commands.size(), 3u);
    // The colour comes from the tint and the alpha from the text: 1 × 0.5 = 0.5. The text's own
    // black is lost.
    EXPECT_EQ(list.commands[0].color, (RGBA{1, 0.5, 0, 0.5}));
    EXPECT_EQ(list.commands[1].color, (RGBA{1, 1, 1, 1}));
    EXPECT_EQ(list.commands[2].color, (RGBA{1, 1, 1, 1}));
    // Full colour ignores the groups.
    EXPECT_EQ(draw(view, WidgetRenderingMode::fullColor, Appearance::light, options).commands[1].color,
              (RGBA{0, 0, 1, 1}));
}

TEST(DisplayList, RedactionAndPendingTimelinesFollowTheirFlags) {
    // The second text carries both marks, and the inner false keeps it readable under redaction.
    const View view = VStack({}, 0,
                             {Verbatim("secret").privacySensitive(true),
                              Verbatim("public").privacySensitive(false).privacySensitive(true),
                              Verbatim("120").invalidatableContent()});
    using K = DrawCommand::Kind;
    // Nothing changes unless the host asks.
    EXPECT_EQ(kinds(draw(view, WidgetRenderingMode::fullColor)), (std::vector{K::text, K::text, K::text}));

    DisplayOptions options;
    options.redactPrivate = true;
    options.pendingInvalidation = true;
    const auto list = draw(view, WidgetRenderingMode::fullColor, Appearance::light, options);
    // The private text becomes one fill, the public one stays, and the pending one is wrapped in a
    // layer.
    EXPECT_EQ(kinds(list), (std::vector{K::fill, K::text, K::pushLayer, K::text, K::popLayer}));
    // The placeholder bar sits where the text was, in its colour, faint.
    EXPECT_LT(list.commands[0].color.alpha, 0.5);
    EXPECT_GT(list.commands[0].rect.size.width, 0);
    EXPECT_EQ(list.commands[1].textRequest.text, "public");
    // Index 4 is the pop, which must carry the reduced opacity as well.
    EXPECT_LT(list.commands[4].opacity, 1);
}

TEST(DisplayList, GaugeFillsItsShareAndClampsOutsideTheRange) {
    const auto share = [](double value) {
        const auto list = draw(Gauge(value, 30, 360, Verbatim("v"), Verbatim("lo"), Verbatim("hi")).frame(60, 60),
                               WidgetRenderingMode::fullColor);
        for (const auto& c : list.commands)
            if (c.kind == DrawCommand::Kind::gauge) return c.fraction;
        // Outside the range of any valid fraction, so a list without a gauge fails each
        // expectation below.
        return -1.0;
    };
    // (195 − 30) / (360 − 30) = 165 / 330 = 0.5.
    EXPECT_DOUBLE_EQ(share(195), 0.5);
    EXPECT_EQ(share(-120), 0);
    EXPECT_EQ(share(1000), 1);
    // Comparisons with NaN are false, so a plain clamp can let it through; the result has to be an
    // ordinary 0.
    EXPECT_EQ(share(std::nan("")), 0);
}

TEST(DisplayList, CarriesTheSystemActionColourInTheModesColours) {
    // The outermost mark is the activity's; it is drawn whatever the background does.
    const View view = sample()
                          .activitySystemActionForegroundColor(Color::named("Brand"))
                          .padding(1)
                          .activitySystemActionForegroundColor(Color::rgba(1, 0, 0, 0.5));
    // The same half-transparent red in each mode: kept, turned white, or turned into its
    // luminance. Alpha stays 0.5 throughout.
    const struct {
        WidgetRenderingMode mode;
        RGBA color;
    } cases[] = {
        {WidgetRenderingMode::fullColor, {1, 0, 0, 0.5}},
        {WidgetRenderingMode::accented, {1, 1, 1, 0.5}},
        {WidgetRenderingMode::vibrant, {0.2126, 0.2126, 0.2126, 0.5}},
    };
    for (const auto& c : cases) {
        const auto list = draw(view, c.mode);
        // Must hold before the optional is dereferenced below.
        ASSERT_TRUE(list.systemActionForeground);
        EXPECT_NEAR(list.systemActionForeground->red, c.color.red, 1e-9);
        EXPECT_NEAR(list.systemActionForeground->green, c.color.green, 1e-9);
        EXPECT_NEAR(list.systemActionForeground->blue, c.color.blue, 1e-9);
        EXPECT_EQ(list.systemActionForeground->alpha, c.color.alpha);
        // It is no drawing of its own.
        EXPECT_EQ(list.commands.size(), draw(sample(), c.mode).commands.size());
    }
    EXPECT_EQ(draw(sample().activitySystemActionForegroundColor(Color::named("Brand")), WidgetRenderingMode::fullColor,
                   Appearance::dark)
                  .systemActionForeground,
              (RGBA{0, 0, 0.5, 1}));
    // Without the modifier the value is absent, not a default colour.
    EXPECT_FALSE(draw(sample(), WidgetRenderingMode::fullColor).systemActionForeground);
}

TEST(DisplayList, TheAreaTwoListsDifferInIsWhereTheirCommandsChanged) {
    // Only the rectangle and the red channel vary, so a difference between two lists has a single
    // cause.
    const auto fill = [](Rect r, double red = 0) {
        DrawCommand c;
        c.rect = r;
        c.color = {red, 0, 0, 1};
        return c;
    };
    const auto layer = [](DrawCommand::Kind kind, double opacity) {
        DrawCommand c;
        c.kind = kind;
        c.opacity = opacity;
        return c;
    };
    const auto list = [](std::vector<DrawCommand> commands) {
        DisplayList l;
        l.canvas = {100, 100};
        l.commands = std::move(commands);
        return l;
    };
    // The two are far enough apart that a result covering both would be noticed. With its margin
    // of 2, b spans 48 to 62 down; moved 20 lower it spans 68 to 82, so the union is 34 high.
    const Rect a{{10, 10}, {10, 10}}, b{{50, 50}, {10, 10}};
    const DisplayList base = list({fill(a), fill(b)});
    // Alike: nothing; a changed colour: the command's reach (2 beyond its rectangle).
    EXPECT_EQ(areaChanged(base, base), Rect{});
    // The origin is 10 − 2 = 8 and each side 10 + 2 + 2 = 14. The unchanged b adds nothing.
    EXPECT_EQ(areaChanged(base, list({fill(a, 1), fill(b)})), (Rect{{8, 8}, {14, 14}}));
    // Moved: where it was and where it is.
    EXPECT_EQ(areaChanged(base, list({fill(a), fill(Rect{{50, 70}, {10, 10}})})), (Rect{{48, 48}, {14, 34}}));
    // A layer's opacity: all it holds, though its commands are the same.
    const DisplayList faded =
        list({fill(a), layer(DrawCommand::Kind::pushLayer, 0.5), fill(b), layer(DrawCommand::Kind::popLayer, 0.5)});
    const DisplayList fainter =
        list({fill(a), layer(DrawCommand::Kind::pushLayer, 0.25), fill(b), layer(DrawCommand::Kind::popLayer, 0.25)});
    // Only b lies inside the layer, so the area is b's reach, and a stays out of it.
    EXPECT_EQ(areaChanged(faded, fainter), (Rect{{48, 48}, {14, 14}}));
    // Not confined: another structure, or another canvas.
    EXPECT_EQ(areaChanged(base, faded), std::nullopt);
    DisplayList wider = base;
    wider.canvas = {200, 100};
    // No value means that the change can't be limited to an area, unlike the empty rectangle,
    // which means no change.
    EXPECT_EQ(areaChanged(base, wider), std::nullopt);
}
