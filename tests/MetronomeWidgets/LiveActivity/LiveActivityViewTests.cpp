/*
 * Lays out the Live Activity's lock screen and island as trees of frame nodes and searches them
 * for texts, colours, shapes, tap targets and spoken labels. A content state and an environment go
 * into the widget, the view it returns goes through lay, and the checks read the resulting nodes.
 * The clock is pinned, so a running timer's text follows from its start date alone. Unless a test
 * supplies a string table, a localized text shows up as its key. Searches return pointers into the
 * tree, so the laid-out root has to outlive what was found in it.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "MetronomeWidgets/LiveActivity/DailyTotalDisplay.h"
#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityWidget.h"
#include "platform/ui/HitTest.h"
#include "platform/widgetkit/WidgetRenderingMode.h"
#include "tests/MetronomeWidgets/ViewSupport.h"
#include "tests/TempDir.h"

using namespace metronome;
using namespace view_support;
using platform::foundation::Date;
using platform::widgetkit::WidgetRenderingMode;

namespace {

// Counted in seconds from the reference date, 2001-01-01 UTC, not from 1970.
const Date now(788918400); // 2026-01-01T00:00:00Z

// The tempo of 300 and the meter 12/8 are fixed, and the island test looks for that 12/8. The
// accents and dailyTotalEnd keep their defaults, so a running timer ends 60000 s after its start.
ContentState state(bool playing, std::int64_t frozen, std::optional<Date> start = std::nullopt) {
    ContentState s;
    s.bpm = 300;
    s.isPlaying = playing;
    s.timeSignatureTop = 12;
    s.timeSignatureBottom = 8;
    s.dailyTotalStart = start;
    s.dailyTotalFrozenSeconds = frozen;
    return s;
}

// Without now set to the pinned date, the elapsed times in these tests would not come out as fixed
// texts.
Environment environment(WidgetRenderingMode mode = WidgetRenderingMode::fullColor) {
    Environment env;
    env.now = now;
    env.renderingMode = mode;
    return env;
}

// The default proposal fixes the width at 371 and leaves the height open, so the view chooses its
// own. When a test changes the rendering mode or the strings, the same environment must go both to
// the widget and to this call.
FrameNode lay(const View& view, ProposedSize proposal = {371, std::nullopt}, const Environment& env = environment()) {
    return layout(view, proposal, env, layoutServices);
}

// The shapes come in the order findAll visits them, which the full-colour checks rely on when they
// index the result. The pointers belong to root.
std::vector<const node::ShapeView*> shapes(const FrameNode& root) {
    std::vector<const node::ShapeView*> out;
    for (const auto* n : findAll(root, [](const FrameNode& n) { return n.content<node::ShapeView>() != nullptr; }))
        out.push_back(n->content<node::ShapeView>());
    return out;
}

// Accepts a plain text or a timer and skips empty ones. The result is null if nothing is visible,
// so callers assert before they read it.
const FrameNode* anyText(const FrameNode& root) {
    return find(root, [](const FrameNode& n) {
        return (n.kind == FrameKind::text || n.kind == FrameKind::timerText) && !n.text.empty();
    });
}

// A text takes its colour from the environment it was laid out in, so this sees a foreground set
// on any view around it. Colours compare by name and opacity, not as resolved values.
Color colorOf(const FrameNode& text) {
    return text.environment.foreground.color;
}

} // namespace

TEST(DailyTotal, LiveWhilePlayingFrozenOtherwise) {
    // Playing since ten minutes ago: a timer from 10:00, ending 60000 s after its start.
    const auto live = lay(dailyTotalValue(state(true, 754, Date(now.timeIntervalSinceReferenceDate() - 600)), true));
    // The start lies 600 s before the pinned now, hence 10:00. The frozen total of 754 s would
    // read 12:34, so the text also proves that the running timer ignores it.
    const auto* timer = find(live, [](const FrameNode& n) { return n.kind == FrameKind::timerText; });
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->text, "10:00");
    EXPECT_EQ(timer->content<node::TimerText>()->end.timeIntervalSince(timer->content<node::TimerText>()->start),
              60000);
    // The live value is clipped and the static ones below are not, which is how the table tells
    // the two branches apart.
    EXPECT_TRUE(find(live, [](const FrameNode& n) { return n.kind == FrameKind::clipShape; }));
    EXPECT_EQ(live.frame.size.height, 50);

    // None of these states has a start date, so the total is static text even where isPlaying is
    // true. At 60000 the overflow key replaces the digits, while 59999 is still written as 999:59.
    // Of the rows here, the paused value on the island is the one in the secondary colour; on the
    // lock screen a paused value stays primary.
    const struct {
        const char* what;
        ContentState s;
        bool lockScreen;
        std::string text;
        const char* color;
    } cases[] = {
        {"paused, island", state(false, 754), false, "12:34", "Label/Secondary"},
        {"paused, lock screen", state(false, 754), true, "12:34", "Label/Primary"},
        {"playing past the limit", state(true, 60000), false, "MetronomeLiveActivityExpandedContent.label.overflow",
         "Label/Primary"},
        {"the largest frozen total, unclipped", state(false, 59999), true, "999:59", "Label/Primary"},
        {"a negative total by its magnitude", state(false, -61), true, "01:01", "Label/Primary"},
    };
    for (const auto& c : cases) {
        const auto root = lay(dailyTotalValue(c.s, c.lockScreen));
        // Neither a timer nor a clip may be left in the tree: a timer would go on counting while
        // the total should stand still.
        EXPECT_FALSE(find(root, [](const FrameNode& n) {
            return n.kind == FrameKind::timerText || n.kind == FrameKind::clipShape;
        })) << c.what;
        const auto* text = anyText(root);
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(text->text, c.text) << c.what;
        EXPECT_EQ(colorOf(*text), Color::named(c.color)) << c.what;
    }
}

TEST(LiveActivityLockScreen, ButtonAndTextsFollowThePlayState) {
    const auto texts = [](const FrameNode& root) {
        std::vector<std::string> out;
        for (const auto* n : findAll(root, [](const FrameNode& n) { return n.kind == FrameKind::text; }))
            out.push_back(n->text);
        return out;
    };
    // Matches the whole text, not a part of it, so the playing and paused keys can't be mistaken
    // for each other.
    const auto has = [&](const FrameNode& root, const std::string& text) {
        const auto all = texts(root);
        return std::find(all.begin(), all.end(), text) != all.end();
    };
    // The pause symbol marks the button that stops playback, so it has to be gone as soon as the
    // state is drawn as paused.
    const auto symbol = [](const FrameNode& root) {
        return find(root, [](const FrameNode& n) {
                   const auto* image = n.content<node::Image>();
                   return image && image->name == "pause.fill";
               }) != nullptr;
    };
    // The start is now itself: a running timer would read 0:00 elapsed, so the 12:34 in the stale
    // layout can come only from the frozen 754 s.
    const ContentState playing = state(true, 754, now);
    const auto fresh = lay(MetronomeLiveActivityWidget::lockScreen(playing, false, environment()));
    EXPECT_TRUE(has(fresh, "MetronomeLiveActivityExpandedContent.copy.playing"));
    EXPECT_TRUE(has(fresh, "MetronomeLiveActivityExpandedContent.cta.stop"));
    EXPECT_TRUE(symbol(fresh));
    // Stale while playing: drawn as paused, with the frozen total.
    const auto stale = lay(MetronomeLiveActivityWidget::lockScreen(playing, true, environment()));
    EXPECT_TRUE(has(stale, "MetronomeLiveActivityExpandedContent.copy.paused"));
    EXPECT_TRUE(has(stale, "MetronomeLiveActivityExpandedContent.cta.lockIn"));
    EXPECT_TRUE(has(stale, "12:34"));
    EXPECT_FALSE(symbol(stale));
    // On the lock screen the label is primary and the plate half transparent in both states.
    for (const auto* root : {&fresh, &stale}) {
        const auto* button = find(*root, [](const FrameNode& n) { return n.kind == FrameKind::button; });
        ASSERT_TRUE(button);
        const auto* title = find(*button, [](const FrameNode& n) { return n.kind == FrameKind::text; });
        EXPECT_EQ(colorOf(*title), Color::named("Label/Primary"));
        // The capsule is the button's background; its opacity of 0.5 is checked apart from its
        // colour, which changes with the play state.
        const auto* plate = find(*root, [](const FrameNode& n) {
            const auto* shape = n.content<node::ShapeView>();
            return shape && shape->shape.kind == Shape::Kind::capsule;
        });
        ASSERT_TRUE(plate);
        EXPECT_EQ(plate->content<node::ShapeView>()->color.opacity, 0.5);
        // The button runs the intent; elsewhere the activity's link opens.
        const auto tap = hitTest(*root, {button->frame.midX(), button->frame.midY()});
        ASSERT_TRUE(tap);
        EXPECT_EQ(tap->intent->type, "ToggleMetronomeLiveActivityIntent");
        EXPECT_EQ(hitTest(*root, {root->frame.minX() + 1, root->frame.minY() + 1})->url->absoluteString(),
                  "metronome://live-activity");
    }
    // The status sentence keeps to 130 points and two lines.
    const auto* copy = find(fresh, text("MetronomeLiveActivityExpandedContent.copy.playing"));
    ASSERT_TRUE(copy);
    // The proposal is 371 wide, so the 130 is a limit of the sentence itself and not of the space
    // it is offered.
    EXPECT_LE(copy->frame.size.width, 130);
    EXPECT_LE(copy->textLayout.lines, 2);
}

TEST(LiveActivityIsland, CompactPiecesFitTheirSpace) {
    const auto island = MetronomeLiveActivityWidget::dynamicIsland(state(true, 0, now), false, environment());
    EXPECT_EQ(island.widgetURL->absoluteString(), "metronome://live-activity");
    EXPECT_EQ(island.expandedHorizontalMargins, 24);
    // From the row, to the stack, to the tempo alone as the space narrows.
    const auto shapeAt = [&](double width) {
        const auto root = lay(island.compactLeading, {width, 36.67});
        const auto* fits = find(root, [](const FrameNode& n) { return n.kind == FrameKind::viewThatFits; });
        const auto* chosen = fits && !fits->children.empty()
                                 ? find(fits->children[0],
                                        [](const FrameNode& n) {
                                            return n.kind == FrameKind::hStack || n.kind == FrameKind::vStack ||
                                                   n.kind == FrameKind::text;
                                        })
                                 : nullptr;
        return chosen ? std::string(frameKindNames.name(chosen->kind)) : std::string("none");
    };
    // The height stays at 36.67 and the width alone decides: 60 leaves room for the row, 30 for
    // the stack, and 10 for nothing but the text.
    EXPECT_EQ(shapeAt(60), "HStack");
    EXPECT_EQ(shapeAt(30), "VStack");
    EXPECT_EQ(shapeAt(10), "Text");
    // One spoken element: the tempo, once.
    const auto spoken = accessibilityElements(lay(island.compactLeading, {60, 36.67}));
    ASSERT_EQ(spoken.size(), 1u);
    // With no string table the label is the bare format key; the plural test at the end checks it
    // with the count filled in.
    EXPECT_EQ(spoken[0].label, "%lld BPM");
    const auto trailing = lay(island.compactTrailing, {52.33, 36.67});
    EXPECT_TRUE(find(trailing, text("12/8")));
    // The expanded trailing region holds only the caption.
    EXPECT_TRUE(find(lay(island.expandedTrailing), text("MetronomeLiveActivityExpandedContent.label.dailyTotal")));
}

TEST(DailyTotal, TheLiveTimerKeepsItsSizeWhenItFitsThePlaceholder) {
    // Between 10:00 and 99:59 the timer is exactly as wide as "99:59": it must not shrink, or the
    // value changes size when playback pauses or resumes. From 100:00 on it is wider: the island
    // and the lock screen shrink it (clipped, "100:00" read "00:00").
    const struct {
        double elapsed;
        bool lockScreen;
        const char* text;
        bool shrinks;
    } cases[] = {
        {720, false, "12:00", false}, {5999, false, "99:59", false}, {720, true, "12:00", false},
        {5999, true, "99:59", false}, {6000, false, "100:00", true}, {6000, true, "100:00", true},
    };
    for (const auto& c : cases) {
        // Going back from now by the elapsed time sets the timer's text. The frozen 754 s would
        // read 12:34 and so can't pass for the 12:00 expected at 720 s.
        const auto root = lay(
            dailyTotalValue(state(true, 754, Date(now.timeIntervalSinceReferenceDate() - c.elapsed)), c.lockScreen));
        const auto* placeholder = find(root, text("99:59"));
        const auto* timer = find(root, [](const FrameNode& n) { return n.kind == FrameKind::timerText; });
        ASSERT_TRUE(placeholder && timer) << c.text;
        EXPECT_EQ(timer->text, c.text);
        if (c.shrinks) {
            // Shrinking has a floor: the scale must drop below 1, yet not under 0.7, so the digits
            // stay legible.
            EXPECT_LT(timer->textLayout.scale, 1) << c.text;
            EXPECT_GE(timer->textLayout.scale, 0.7) << c.text;
        } else {
            // A scale of 1 is not enough by itself: the font size must also equal the
            // placeholder's, or the two would differ in size without any shrinking.
            EXPECT_EQ(timer->textLayout.scale, 1) << c.text << (c.lockScreen ? " lock screen" : " island");
            EXPECT_EQ(timer->textRequest.font.size, placeholder->textRequest.font.size) << c.text;
            EXPECT_EQ(timer->textLayout.lines, 1) << c.text;
        }
        // The placeholder sets the width for the timer, so it must keep its full size even when
        // the timer beside it shrinks.
        EXPECT_EQ(placeholder->textLayout.scale, 1) << c.text;
    }
}

TEST(LiveActivityLockScreen, CarriesTheTintAndTheSystemActionColour) {
    const auto root = lay(MetronomeLiveActivityWidget::lockScreen(state(true, 754, now), false, environment()));
    // The tint sits in the container background, which is a node of its own, so the search for the
    // colour fill starts there and can't pick up a fill from the content.
    const auto* background =
        find(root, [](const FrameNode& n) { return n.kind == FrameKind::containerBackgroundContent; });
    ASSERT_TRUE(background);
    const auto* tint = find(*background, [](const FrameNode& n) { return n.content<node::ColorFill>() != nullptr; });
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->content<node::ColorFill>()->color, Color::named("Accent/Black").withOpacity(0.5));
    // The host draws the system's own buttons in it: one mark, for the whole activity.
    const auto marks = findAll(root, [](const FrameNode& n) {
        const auto* flags = n.modifier<modifier::WidgetFlags>();
        return flags && flags->systemActionForeground;
    });
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->kind, FrameKind::widgetFlags);
    EXPECT_EQ(*marks[0]->modifier<modifier::WidgetFlags>()->systemActionForeground, Color::named("Accent/White"));
}

TEST(LiveActivityRenderingModes, PlatesGiveWayToOutlinesOutsideFullColour) {
    const Color outline = Color::named("Accent/White").withOpacity(0.32);
    // Returns a colour named "none" when the glyph is missing, so the comparison fails with a
    // message instead of reading through a null pointer. The button's label below does the same.
    const auto glyphColor = [](const FrameNode& root) {
        const auto* glyph = find(root, [](const FrameNode& n) {
            const auto* image = n.content<node::Image>();
            return image && image->name == "LiveActivityMark";
        });
        return glyph ? glyph->environment.foreground.color : Color::named("none");
    };
    const auto buttonLabelColor = [](const FrameNode& root) {
        const auto* button = find(root, [](const FrameNode& n) { return n.kind == FrameKind::button; });
        const auto* title =
            button ? find(*button, [](const FrameNode& n) { return n.kind == FrameKind::text; }) : nullptr;
        return title ? title->environment.foreground.color : Color::named("none");
    };
    for (const bool playing : {true, false}) {
        // A start date is given only when playing, so the paused passes have no timer to draw.
        const ContentState s = state(playing, 754, playing ? std::optional(now) : std::nullopt);
        for (const auto mode : {WidgetRenderingMode::accented, WidgetRenderingMode::vibrant}) {
            const std::string what = std::string(playing ? "playing, " : "paused, ") +
                                     (mode == WidgetRenderingMode::accented ? "accented" : "vibrant");
            const Environment env = environment(mode);
            // The lock screen: the icon's plate and the button's capsule are only outlines, so the
            // glyph and the title stay visible over the removed background.
            const auto lockScreen =
                lay(MetronomeLiveActivityWidget::lockScreen(s, false, env), {371, std::nullopt}, env);
            const auto lockShapes = shapes(lockScreen);
            // Two shapes, the icon's outline and the button's. Full colour has three, because
            // there the icon's plate is a fill with a separate border.
            ASSERT_EQ(lockShapes.size(), 2u) << what;
            for (const auto* shape : lockShapes) {
                EXPECT_EQ(shape->strokeWidth, 1) << what;
                EXPECT_EQ(shape->color, outline) << what;
            }
            EXPECT_EQ(glyphColor(lockScreen), Color::named("Accent/Gray0")) << what;
            EXPECT_EQ(buttonLabelColor(lockScreen), Color::named("Label/Primary")) << what;
            // The island's button and mark follow the same rule; its dark label would vanish too.
            const auto island =
                lay(MetronomeLiveActivityWidget::dynamicIsland(s, false, env).expandedBottom, {323, std::nullopt}, env);
            // The colour and the stroke of 1 are the same as on the lock screen, so both
            // presentations look alike in these modes.
            for (const auto* shape : shapes(island)) {
                EXPECT_EQ(shape->strokeWidth, 1) << what;
                EXPECT_EQ(shape->color, outline) << what;
            }
            EXPECT_EQ(buttonLabelColor(island), Color::named("Label/Primary")) << what;
        }
        // Full colour is as before: the light plate with its border, the half-transparent capsule.
        const auto full = lay(MetronomeLiveActivityWidget::lockScreen(s, false, environment()));
        const auto fullShapes = shapes(full);
        // The order is the filled plate, its border and the button's capsule. A fill is told from
        // an outline by its stroke width, which is absent for a fill and 1 for the border.
        ASSERT_EQ(fullShapes.size(), 3u);
        EXPECT_EQ(fullShapes[0]->color, Color::named("Accent/Gray0"));
        EXPECT_FALSE(fullShapes[0]->strokeWidth);
        EXPECT_EQ(fullShapes[1]->color, Color::named("Separator/Border"));
        EXPECT_EQ(fullShapes[1]->strokeWidth, 1);
        // In full colour the capsule depends on the play state: Background/Secondary while
        // playing, Accent/Gray0 when paused, both at half opacity.
        EXPECT_EQ(fullShapes[2]->color,
                  Color::named(playing ? "Background/Secondary" : "Accent/Gray0").withOpacity(0.5));
        EXPECT_FALSE(fullShapes[2]->strokeWidth);
        EXPECT_EQ(glyphColor(full), Color::named("Accent/Gray10"));
        const auto island = lay(MetronomeLiveActivityWidget::dynamicIsland(s, false, environment()).expandedBottom,
                                {323, std::nullopt});
        // On the island the paused label is Accent/Gray10 in full colour, while on the lock screen
        // it stays Label/Primary. In the accented and vibrant modes above, the island uses
        // Label/Primary for both states.
        EXPECT_EQ(buttonLabelColor(island), Color::named(playing ? "Label/Primary" : "Accent/Gray10"));
    }
}

TEST(LiveActivityIsland, TheTempoLabelTakesThePluralFormOfItsCount) {
    const TempDir dir;
    // One key with a singular and a plural form in two languages. The stream is a temporary, so
    // the file is closed before the string tables are made from the directory.
    std::ofstream(dir / "Localizable.xcstrings") << R"({"sourceLanguage":"en","strings":{"%lld BPM":{"localizations":{
        "en":{"variations":{"plural":{"one":{"stringUnit":{"state":"translated","value":"%lld beat per minute"}},
                                      "other":{"stringUnit":{"state":"translated","value":"%lld beats per minute"}}}}},
        "de":{"variations":{"plural":{"one":{"stringUnit":{"state":"translated","value":"%lld Schlag pro Minute"}},
                                      "other":{"stringUnit":{"state":"translated","value":"%lld Schläge pro Minute"}}}}}}}},
        "version":"1.0"})";
    const platform::foundation::StringTables strings(dir.path());
    // English and German use the singular for 1 alone, so 0 takes the "other" form: "0 beats per
    // minute". The regional locales en_US and de_DE have no entries of their own and find those of
    // en and de.
    const struct {
        std::int64_t bpm;
        const char* locale;
        const char* spoken;
    } cases[] = {
        {1, "en_US", "1 beat per minute"},   {120, "en_US", "120 beats per minute"}, {0, "en", "0 beats per minute"},
        {1, "de_DE", "1 Schlag pro Minute"}, {2, "de_DE", "2 Schläge pro Minute"},
    };
    for (const auto& c : cases) {
        Environment env = environment();
        // The environment holds a pointer to the table, so the table has to live longer than the
        // layouts made with it.
        env.strings = &strings;
        env.locale = c.locale;
        ContentState s = state(false, 0);
        s.bpm = c.bpm;
        const auto island = MetronomeLiveActivityWidget::dynamicIsland(s, false, env);
        // The compact and the minimal piece must speak the same sentence, as one element, whatever
        // each of them draws.
        for (const auto& piece : {island.compactLeading, island.minimal}) {
            const auto spoken = accessibilityElements(lay(piece, {60, 36.67}, env));
            ASSERT_EQ(spoken.size(), 1u) << c.spoken;
            EXPECT_EQ(spoken[0].label, c.spoken);
        }
    }
}
