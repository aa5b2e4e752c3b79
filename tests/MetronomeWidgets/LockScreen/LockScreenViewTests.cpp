/*
 * Renders the circular lock screen widget from a sample snapshot and checks both its drawing and
 * what a tap does. The onboarding flag in the store decides the outcome: with it set, the gauge is
 * a toggle that runs the playback intent; without it, the same area only opens the widget's link.
 * Each case lays out a fresh tree, then hit-tests points on it.
 */
#include <array>

#include "MetronomeWidgets/LockScreen/MetronomeLockScreenWidgetView.h"
#include "platform/ui/HitTest.h"
#include "tests/MetronomeWidgets/StoreFixture.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace metronome;
using namespace view_support;
using platform::intents::ParameterValues;
using platform::widgetkit::WidgetFamily;

namespace {

class LockScreenViewTest : public StoreFixture {
protected:
    // The body reads the store through the services, so a test has to plant its flags before
    // calling this. The tempo and play state are overwritten on the sample and do not pass through
    // the store.
    FrameNode render(std::int64_t bpm, bool playing) {
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.bpm = bpm;
        snapshot.isPlaying = playing;
        Environment env;
        env.family = WidgetFamily::accessoryCircular;
        const View view =
            MetronomeLockScreenWidgetView{WidgetFamily::accessoryCircular, {now(), snapshot}}.body(services, env);
        return layout(view, ProposedSize::exactly({72, 72}), env, layoutServices);
    }
    static std::string glyph(const FrameNode& root) {
        const auto* image = find(root, [](const FrameNode& n) { return n.content<node::Image>() != nullptr; });
        return image ? image->content<node::Image>()->name : "";
    }
};

const char* const widgetLink = "metronome://main?subplace=widget_lockscreen_simple_play_circular";

} // namespace

TEST_F(LockScreenViewTest, OnboardedTheGaugeIsAPlaybackToggle) {
    plant(StoreKeys::onboardingCompleted, platform::store::Value(true));
    const auto root = render(120, false);
    const auto* gauge = find(root, [](const FrameNode& n) { return n.kind == FrameKind::gauge; });
    ASSERT_TRUE(gauge);
    const auto* g = gauge->content<node::Gauge>();
    EXPECT_EQ((std::array{g->value, g->minimum, g->maximum}), (std::array{120.0, 30.0, 360.0}));
    EXPECT_EQ(gauge->frame, (Rect{{0, 0}, {72, 72}}));
    EXPECT_EQ(glyph(root), "play.fill");
    // Three tempo texts: the two hidden bounds and the visible one at the bottom.
    const auto texts = findAll(root, text("120"));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_DOUBLE_EQ(texts[2]->frame.maxY(), 72);

    // The circle has its centre at (36, 36) and a radius of 36. These points lie 0, 30 and 26 from
    // the centre, so all are inside; (1, 1) below is about 49.5 away and falls outside.
    for (const Point at : {Point{36, 36}, Point{36, 66}, Point{10, 36}}) {
        const auto tap = hitTest(root, at);
        ASSERT_TRUE(tap);
        EXPECT_EQ(tap->kind, TapAction::Kind::toggle);
        // The tap carries the state it would switch to: the snapshot is paused, so the new value
        // is on.
        EXPECT_EQ(tap->toggledOn, true);
        EXPECT_EQ(tap->intent->type, "TogglePlaybackMetronomeWidgetIntent");
        EXPECT_EQ(tap->intent->parameters,
                  (ParameterValues{{"subplace", std::string("widget_lockscreen_simple_play_circular")}}));
    }
    // Outside the circle the widget's own link opens.
    EXPECT_EQ(hitTest(root, {1, 1})->url->absoluteString(), widgetLink);
}

TEST_F(LockScreenViewTest, BeforeOnboardingEveryTapOpensTheWidget) {
    // Nothing is planted, so the onboarding flag is absent. The tempo lies far above the gauge's
    // maximum of 360, yet the text must not be clamped to it.
    const auto root = render(1200, true);
    EXPECT_EQ(glyph(root), "pause.fill");
    EXPECT_EQ(findAll(root, text("1200")).size(), 3u);
    EXPECT_FALSE(find(root, [](const FrameNode& n) { return n.kind == FrameKind::toggle; }));
    const auto tap = hitTest(root, {36, 36});
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->kind, TapAction::Kind::widgetURL);
    EXPECT_EQ(tap->url->absoluteString(), widgetLink);
    // Stored tempos are shown as they are.
    EXPECT_EQ(findAll(render(-5, false), text("-5")).size(), 3u);
}
