/*
 * Lays out the live activity's views at one fixed moment and inspects the resulting frame trees. A
 * content state goes into a view builder, the view goes through layout, and small helpers then
 * search the tree for texts, colours, shapes and tap targets. The daily total is checked on its
 * own first, then the lock screen both fresh and stale, then the island's compact and expanded
 * pieces. Expected texts are mostly localisation keys rather than translated words.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "MetronomeWidgets/LiveActivity/DailyTotalDisplay.h"
#include "MetronomeWidgets/LiveActivity/MetronomeLiveActivityWidget.h"
#include "platform/ui/HitTest.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace metronome;
using namespace view_support;
using platform::foundation::Date;

namespace {

// Seconds count from 2001-01-01T00:00:00Z, not from 1970: 9131 days times 86400 gives 788918400.
const Date now(788918400); // 2026-01-01T00:00:00Z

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

// No string tables are set here, which is why the spoken tempo further down is expected as the
// bare key, with its placeholder unfilled.
Environment environment() {
    Environment env;
    env.now = now;
    return env;
}

// The default proposal fixes the width and leaves the height open, so a height checked afterwards,
// such as the 50 of the live total, is the one the view chose for itself.
FrameNode lay(const View& view, ProposedSize proposal = {371, std::nullopt}) {
    return layout(view, proposal, environment(), layoutServices);
}

// Accepts both fixed and timer texts but skips those with no string, so a blank node cannot stand
// in for the visible total.
const FrameNode* anyText(const FrameNode& root) {
    return find(root, [](const FrameNode& n) {
        return (n.kind == FrameKind::text || n.kind == FrameKind::timerText) && !n.text.empty();
    });
}

Color colorOf(const FrameNode& text) {
    return text.environment.foreground.color;
}

} // namespace

TEST(DailyTotal, LiveWhilePlayingFrozenOtherwise) {
    // Playing since ten minutes ago: a timer from 10:00, ending 60000 s after its start.
    const auto live = lay(dailyTotalValue(state(true, 754, Date(now.timeIntervalSinceReferenceDate() - 600)), true));
    const auto* timer = find(live, [](const FrameNode& n) { return n.kind == FrameKind::timerText; });
    ASSERT_TRUE(timer);
    // The start lies 600 s before now, hence 10:00. The frozen 754 s would read 12:34, so this
    // also shows that the running total wins over the frozen one while playing.
    EXPECT_EQ(timer->text, "10:00");
    EXPECT_EQ(timer->content<node::TimerText>()->end.timeIntervalSince(timer->content<node::TimerText>()->start),
              60000);
    EXPECT_TRUE(find(live, [](const FrameNode& n) { return n.kind == FrameKind::clipShape; }));
    EXPECT_EQ(live.frame.size.height, 50);

    // Frozen totals read as minutes and seconds, with minutes running past 60: 754 = 12 * 60 + 34
    // gives 12:34, and 59999 = 999 * 60 + 59 gives 999:59. One second more, 60000, reaches the
    // limit and switches to the overflow label. The paused total is secondary in the island and
    // primary on the lock screen.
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
        // A timer would keep counting on screen, so a fixed total must contain none; the clip
        // shape is likewise expected only around the running timer.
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
        // Running timers have a kind of their own and are not collected, so finding "12:34" in
        // this list means the total was drawn as fixed text.
        for (const auto* n : findAll(root, [](const FrameNode& n) { return n.kind == FrameKind::text; }))
            out.push_back(n->text);
        return out;
    };
    const auto has = [&](const FrameNode& root, const std::string& text) {
        const auto all = texts(root);
        return std::find(all.begin(), all.end(), text) != all.end();
    };
    const auto symbol = [](const FrameNode& root) {
        return find(root, [](const FrameNode& n) {
                   const auto* image = n.content<node::Image>();
                   return image && image->name == "pause.fill";
               }) != nullptr;
    };
    // The run starts exactly now, so its elapsed time is zero. The 12:34 expected in the stale
    // view can therefore come only from the frozen 754 s.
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
    EXPECT_LE(copy->frame.size.width, 130);
    EXPECT_LE(copy->textLayout.lines, 2);
}

TEST(LiveActivityIsland, CompactPiecesFitTheirSpace) {
    const auto island = MetronomeLiveActivityWidget::dynamicIsland(state(true, 0, now), false, environment());
    EXPECT_EQ(island.widgetURL->absoluteString(), "metronome://live-activity");
    EXPECT_EQ(island.expandedHorizontalMargins, 24);
    // From the row, to the stack, to the tempo alone as the space narrows.
    const auto shapeAt = [&](double width) {
        // The height stays the same for every call, so only the width decides which alternative
        // fits.
        const auto root = lay(island.compactLeading, {width, 36.67});
        const auto* fits = find(root, [](const FrameNode& n) { return n.kind == FrameKind::viewThatFits; });
        // The alternative that was picked is read from the fitting node's first child; the first
        // stack or text found in it tells the three layouts apart. A missing node gives "none",
        // which fails the comparison instead of dereferencing null.
        const auto* chosen = fits && !fits->children.empty()
                                 ? find(fits->children[0],
                                        [](const FrameNode& n) {
                                            return n.kind == FrameKind::hStack || n.kind == FrameKind::vStack ||
                                                   n.kind == FrameKind::text;
                                        })
                                 : nullptr;
        return chosen ? std::string(frameKindNames.name(chosen->kind)) : std::string("none");
    };
    EXPECT_EQ(shapeAt(60), "HStack");
    EXPECT_EQ(shapeAt(30), "VStack");
    EXPECT_EQ(shapeAt(10), "Text");
    // One spoken element: the tempo, once.
    const auto spoken = accessibilityElements(lay(island.compactLeading, {60, 36.67}));
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].label, "%lld BPM");
    const auto trailing = lay(island.compactTrailing, {52.33, 36.67});
    // The signature is the state's top and bottom numbers, 12 and 8, joined by a slash.
    EXPECT_TRUE(find(trailing, text("12/8")));
    // The expanded trailing region holds only the caption.
    EXPECT_TRUE(find(lay(island.expandedTrailing), text("MetronomeLiveActivityExpandedContent.label.dailyTotal")));
}
