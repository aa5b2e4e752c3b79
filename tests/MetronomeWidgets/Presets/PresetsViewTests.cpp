/*
 * Renders the presets widget from made-up snapshots and checks what is shown and where taps lead.
 * The fixture wraps a snapshot in a timeline entry, builds the view's body and lays it out at a
 * fixed widget size. The tests then search the resulting tree of frames by kind, text, image name
 * or position, and send taps through hitTest at points taken from those frames. Links and toggles
 * appear only once onboarding is planted in the store, so tests that need them call onboard before
 * rendering.
 */
#include <functional>
#include <limits>

#include "MetronomeWidgets/Presets/MetronomePresetsTimelineProvider.h"
#include "MetronomeWidgets/Presets/MetronomePresetsWidgetView.h"
#include "platform/ui/HitTest.h"
#include "tests/MetronomeWidgets/StoreFixture.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace metronome;
using namespace view_support;
using platform::intents::ParameterValues;
using platform::widgetkit::WidgetFamily;

namespace {

// Texts show up in the tree as their localization key with any arguments in brackets, so nine
// further presets read as this prefix followed by "(9)".
const char* const morePrefix = "MetronomePresetsWidget.label.morePresets";

class PresetsViewTest : public StoreFixture {
protected:
    // Five presets named P1..P5 (P2 the active one), `total` in all.
    MetronomeWidgetSnapshot fivePresets(std::int64_t total, bool playing = false) {
        // This is a copy, so the changes below leave the shared sample untouched.
        auto snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.presets.clear();
        for (int i = 1; i <= 5; ++i) {
            snapshot.presets.push_back({*UUID::parse("00000000-0000-0000-0000-00000000000" + std::to_string(i)),
                                        "P" + std::to_string(i),
                                        60 + i,
                                        4,
                                        4,
                                        "Subdivisions/4_1",
                                        {2, 1}});
        }
        snapshot.activePresetID = snapshot.presets[1].id;
        snapshot.isPlaying = playing;
        // The total is independent of the five presets listed, so a test can claim more, fewer or
        // even a negative number.
        snapshot.totalPresetCount = total;
        return snapshot;
    }
    FrameNode render(WidgetFamily family, MetronomePresetsEntry entry) {
        Environment env;
        env.family = family;
        // Any family other than large gets the medium size. Expected sizes and tap points in the
        // tests depend on these numbers.
        const Size size = family == WidgetFamily::systemLarge ? Size{338, 354} : Size{338, 158};
        const View view = MetronomePresetsWidgetView{family, std::move(entry)}.body(services, env);
        // The frame and the proposal have the same size, so the view cannot shrink to its content
        // and positions match those of the whole widget.
        return layout(view.frame(size.width, size.height), ProposedSize::exactly(size), env, layoutServices);
    }
    FrameNode render(WidgetFamily family, const MetronomeWidgetSnapshot& snapshot, bool sampleForEmpty = false) {
        return render(family, MetronomePresetsEntry{now(), snapshot, sampleForEmpty});
    }
    // Picks out two-character texts that begin with P, which suits the names P1 to P5 from
    // fivePresets but not the sample's names.
    static std::vector<std::string> names(const FrameNode& root) {
        std::vector<std::string> out;
        for (const auto* n : findAll(root, [](const FrameNode& n) {
                 return n.kind == FrameKind::text && n.text.size() == 2 && n.text[0] == 'P';
             }))
            out.push_back(n->text);
        return out;
    }
    // Null when there is no such line. The pointer leads into root, so the tree must outlive it.
    static const FrameNode* moreLine(const FrameNode& root) {
        return find(root,
                    [](const FrameNode& n) { return n.kind == FrameKind::text && n.text.starts_with(morePrefix); });
    }
    // Call this before render, because a tree that is already laid out does not change with the
    // store.
    void onboard() { plant(StoreKeys::onboardingCompleted, platform::store::Value(true)); }
};

} // namespace

TEST_F(PresetsViewTest, ShowsTheFirstPresetsAndCountsTheRest) {
    // The line counts the total minus the cards shown: 12 - 3 = 9. With a total of 2 the
    // difference is -1 and the line is left out. For the lowest 64-bit number a plain subtraction
    // of 3 would overflow.
    const struct {
        const char* what;
        WidgetFamily family;
        std::int64_t total;
        std::vector<std::string> cards;
        const char* more; // null: no further-presets line
    } cases[] = {
        {"medium: one card, never a further line", WidgetFamily::systemMedium, 12, {"P1"}, nullptr},
        {"large: three cards and the rest", WidgetFamily::systemLarge, 12, {"P1", "P2", "P3"}, "(9)"},
        {"a total below the shown count", WidgetFamily::systemLarge, 2, {"P1", "P2", "P3"}, nullptr},
        {"the lowest total cannot overflow",
         WidgetFamily::systemLarge,
         std::numeric_limits<std::int64_t>::min(),
         {"P1", "P2", "P3"},
         nullptr},
    };
    for (const auto& c : cases) {
        const auto root = render(c.family, fivePresets(c.total));
        EXPECT_EQ(names(root), c.cards) << c.what;
        const auto* line = moreLine(root);
        EXPECT_EQ(line != nullptr, c.more != nullptr) << c.what;
        // A missing or unexpected line has already been reported above, so the text is compared
        // only when both sides exist.
        if (line && c.more) {
            EXPECT_EQ(line->text, std::string(morePrefix) + c.more) << c.what;
        }
    }
    // With fewer presets than places, only the existing ones get a card, and 2 - 2 = 0 leaves
    // nothing to count.
    auto two = fivePresets(2);
    two.presets.resize(2);
    const auto root = render(WidgetFamily::systemLarge, two);
    EXPECT_EQ(names(root), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_FALSE(moreLine(root));
}

TEST_F(PresetsViewTest, PlaceholderAndEmptyEntries) {
    const MetronomePresetsTimelineProvider provider(services);
    const auto placeholder = render(WidgetFamily::systemLarge, provider.placeholder({}));
    EXPECT_TRUE(find(placeholder, text("Warm-up")));
    EXPECT_TRUE(find(placeholder, text("Groove")));
    EXPECT_TRUE(find(placeholder, text("Focus")));
    // The sample claims six presets and shows three, which leaves three.
    EXPECT_EQ(moreLine(placeholder)->text, std::string(morePrefix) + "(3)");

    const auto empty = MetronomeWidgetSnapshot::empty(clock);
    // A snapshot request prefers the sample to the empty card.
    EXPECT_TRUE(find(render(WidgetFamily::systemMedium, empty, true), text("Warm-up")));
    for (const auto family : {WidgetFamily::systemLarge, WidgetFamily::systemMedium}) {
        const bool large = family == WidgetFamily::systemLarge;
        const auto root = render(family, empty, false);
        const auto* title = find(root, text("MetronomePresetsWidget.empty.title"));
        ASSERT_TRUE(title);
        const auto* icon = find(root, [](const FrameNode& n) {
            const auto* image = n.content<node::Image>();
            return image && image->name == "Presets";
        });
        // The icon belongs to the large card only; the medium one has just the title to identify
        // it.
        EXPECT_EQ(icon != nullptr, large);
        if (icon) {
            EXPECT_EQ(icon->frame.size, (Size{24, 24}));
        }
        // The card: a frame of the stated height under its plate.
        const auto* card = find(root, [&](const FrameNode& n) {
            // The card is recognised by its height alone, so a change to either height in the view
            // must be repeated here.
            return n.kind == FrameKind::frame && n.frame.size.height == (large ? 223 : 62);
        });
        EXPECT_TRUE(card) << large;
    }
}

TEST_F(PresetsViewTest, OnlyThePlayingPresetShowsPause) {
    // Lists the transport image of each card together with its horizontal offset. The search
    // starts from nodes with an Offset modifier, so a glyph without one would be missing from the
    // list. That is why Pause needs an explicit offset of 0.
    const auto glyphs = [&](bool playing) {
        std::vector<std::pair<std::string, double>> out; // image and its drawing offset
        const auto root = render(WidgetFamily::systemLarge, fivePresets(5, playing));
        const auto transport = [](const FrameNode& n) {
            const auto* image = n.content<node::Image>();
            return image && (image->name == "Play" || image->name == "Pause");
        };
        for (const auto* n : findAll(root, [](const FrameNode& n) { return n.modifier<modifier::Offset>(); })) {
            if (const auto* glyph = find(*n, transport))
                out.emplace_back(glyph->content<node::Image>()->name, n->modifier<modifier::Offset>()->x);
        }
        return out;
    };
    using G = std::vector<std::pair<std::string, double>>;
    // P2 is the active preset, so Pause is expected in second place only. In the next check P2 is
    // still active but nothing plays, and all three show Play.
    EXPECT_EQ(glyphs(true), (G{{"Play", 1}, {"Pause", 0}, {"Play", 1}}));
    EXPECT_EQ(glyphs(false), (G{{"Play", 1}, {"Play", 1}, {"Play", 1}}));
}

TEST_F(PresetsViewTest, TheDetailLineReadsTempoSignatureSubdivisionAndAccents) {
    const auto root = render(WidgetFamily::systemLarge, MetronomeWidgetSnapshot::sample(clock));
    const auto* focus = find(root, text("Focus"));
    ASSERT_TRUE(focus);
    // The row just under the name.
    const auto* row = find(root, [&](const FrameNode& n) {
        // The row is found by position: a horizontal stack whose top lies less than 4 points below
        // the bottom of the name.
        return n.kind == FrameKind::hStack && n.frame.minY() >= focus->frame.maxY() &&
               n.frame.minY() < focus->frame.maxY() + 4;
    });
    ASSERT_TRUE(row);
    std::vector<std::string> parts;
    // Texts give their own string and images their name, so one list checks both content and
    // order. The accent dots are ZStacks and are collected separately, which is why the list ends
    // with a separator.
    for (const auto* n :
         findAll(*row, [](const FrameNode& n) { return n.kind == FrameKind::text || n.kind == FrameKind::image; }))
        parts.push_back(n->kind == FrameKind::text ? n->text : n->content<node::Image>()->name);
    EXPECT_EQ(parts, (std::vector<std::string>{"140 bpm", "\u00B7", "3 / 4", "\u00B7", "Subdivisions/4_1", "\u00B7"}));
    std::vector<double> dots;
    for (const auto* n : findAll(*row, [](const FrameNode& n) { return n.kind == FrameKind::zStack; }))
        dots.push_back(n->frame.size.height);
    // Focus has the accents 2, 1, 1: the strong beat is 11 points high and the normal ones 6.
    EXPECT_EQ(dots, (std::vector<double>{11, 6, 6}));
    const auto* picture = find(*row, [](const FrameNode& n) { return n.kind == FrameKind::image; });
    EXPECT_EQ(picture->frame.size.height, 16);
}

TEST_F(PresetsViewTest, TapsAfterOnboarding) {
    onboard();
    const auto large = render(WidgetFamily::systemLarge, MetronomeWidgetSnapshot::sample(clock));
    // Taps the centre of a node and returns the URL, or "none" if nothing is hit or the tap
    // carries no URL. The node must have been found in the same root, as its frame is read
    // unchecked.
    const auto urlAt = [&](const FrameNode& root, const FrameNode* node) {
        const auto tap = hitTest(root, Point{node->frame.midX(), node->frame.midY()});
        return tap && tap->url ? tap->url->absoluteString() : std::string("none");
    };
    // A card's URL names its preset, while the headline further down leads to the same screen
    // without one.
    EXPECT_EQ(
        urlAt(large, find(large, text("Warm-up"))),
        "metronome://main?subplace=widget_homescreen_preset_play_large&preset=AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    EXPECT_EQ(urlAt(large, moreLine(large)), "metronome://presets?subplace=widget_homescreen_preset_play_large");
    EXPECT_EQ(urlAt(large, find(large, text("MetronomePresetsWidget.headline.tagline"))),
              "metronome://main?subplace=widget_homescreen_preset_play_large");

    const auto medium = render(WidgetFamily::systemMedium, fivePresets(5, true));
    const auto* toggle = find(medium, [](const FrameNode& n) { return n.kind == FrameKind::toggle; });
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->frame.size, (Size{24, 24}));
    const auto tap = hitTest(medium, Point{toggle->frame.midX(), toggle->frame.midY()});
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->kind, TapAction::Kind::toggle);
    EXPECT_EQ(tap->intent->type, "TogglePresetPlaybackMetronomeWidgetIntent");
    // The intent carries the preset of the card, P1, although P2 is the active one. The subplace
    // follows the widget family.
    EXPECT_EQ(tap->intent->parameters,
              (ParameterValues{{"presetID", std::string("00000000-0000-0000-0000-000000000001")},
                               {"subplace", std::string("widget_homescreen_preset_play_medium")}}));
    // The empty card opens the presets screen.
    const auto empty = render(WidgetFamily::systemMedium, MetronomeWidgetSnapshot::empty(clock));
    EXPECT_EQ(urlAt(empty, find(empty, text("MetronomePresetsWidget.empty.title"))),
              "metronome://presets?subplace=widget_homescreen_preset_play_medium");
}

TEST_F(PresetsViewTest, BeforeOnboardingEveryTapOpensTheWidget) {
    const auto root = render(WidgetFamily::systemLarge, fivePresets(12, true));
    EXPECT_FALSE(
        find(root, [](const FrameNode& n) { return n.kind == FrameKind::toggle || n.kind == FrameKind::link; }));
    // The points are spread over the card area, its right side, the bottom and a corner, so a
    // leftover tap target in any of these places would show up.
    for (const Point at : {Point{60, 200}, Point{300, 200}, Point{169, 340}, Point{2, 2}}) {
        const auto tap = hitTest(root, at);
        ASSERT_TRUE(tap);
        EXPECT_EQ(tap->kind, TapAction::Kind::widgetURL);
        EXPECT_EQ(tap->url->absoluteString(), "metronome://main?subplace=widget_homescreen_preset_play_large");
    }
    // A long name and a long detail line stay on one line.
    auto longOnes = fivePresets(1);
    longOnes.presets[0].displayName = std::string(200, 'W');
    longOnes.presets[0].accents.assign(40, 2);
    const auto cut = render(WidgetFamily::systemMedium, longOnes);
    const auto* name =
        find(cut, [](const FrameNode& n) { return n.kind == FrameKind::text && n.text.starts_with("WWW"); });
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->textLayout.truncated);
    // The name must end by 338 - 18 - 20 - 24 = 276, so that 200 letters cannot push into the
    // space to its right.
    EXPECT_LE(name->frame.maxX(), 338 - 18 - 20 - 24);
}

TEST_F(PresetsViewTest, AccentDotsThatCannotShowAreNotBuilt) {
    // With 37 dots the row's gaps alone fill its 72 points; a planted preset may have millions.
    const auto nodes = [&](std::size_t accents) {
        auto snapshot = fivePresets(5);
        snapshot.presets[0].accents.assign(accents, 1);
        std::size_t count = 0;
        // Counts each node in the tree. It is a std::function because a lambda cannot call itself
        // by name.
        const std::function<void(const FrameNode&)> walk = [&](const FrameNode& n) {
            ++count;
            for (const auto& child : n.children) walk(child);
        };
        walk(render(WidgetFamily::systemLarge, snapshot));
        return count;
    };
    // 37 dots have 36 gaps, and 72 points shared among them makes 2 points a gap. Equal node
    // counts for 37 and 100,000 accents show that building stops there, and the next check shows
    // that it does not stop earlier.
    EXPECT_EQ(nodes(100'000), nodes(37));
    EXPECT_GT(nodes(37), nodes(36));
}
