/*
 * Checks the practice widget from its arithmetic up to its layout. Seconds are first turned into
 * number and unit groups, and the views then show those groups as separate texts on the home
 * screen and as one line on the lock screen. The fixture builds a week summary by hand, renders it
 * for a chosen family and size, and reads back the spoken label. Its string tables come from a
 * catalogue written to a temporary directory, so the spoken units are real words.
 */
#include <fstream>
#include <limits>

#include "MetronomeWidgets/Practice/MetronomePracticeWidgetView.h"
#include "platform/ui/HitTest.h"
#include "tests/MetronomeWidgets/StoreFixture.h"
#include "tests/MetronomeWidgets/ViewSupport.h"

using namespace metronome;
using namespace view_support;
using platform::widgetkit::WidgetFamily;

namespace {

class PracticeViewTest : public StoreFixture {
protected:
    // Seven days from Monday 2025-12-29; today the fourth, practice on the second and fourth.
    static PracticeWeekSummary week(std::int64_t total, std::size_t days = 7) {
        PracticeWeekSummary summary;
        summary.totalSeconds = total;
        for (std::size_t i = 0; i < days; ++i) {
            summary.days.push_back({platform::foundation::Date(788659200 + 86400.0 * static_cast<double>(i)), 0, i == 3,
                                    i == 1 || i == 3});
        }
        return summary;
    }
    FrameNode render(WidgetFamily family, PracticeWeekSummary summary, Size size = {338, 158}) {
        Environment env;
        env.family = family;
        env.strings = &strings;
        const View view = MetronomePracticeWidgetView{family, {now(), std::move(summary)}}.body(services, env);
        // The frame and the exact proposal both pin the same size, so positions in the tree can be
        // compared with fixed numbers.
        return layout(view.frame(size.width, size.height), ProposedSize::exactly(size), env, layoutServices);
    }
    // More or fewer than one element returns the count as text, so a failed comparison shows how
    // many there were.
    static std::string spoken(const FrameNode& root) {
        const auto elements = accessibilityElements(root);
        return elements.size() == 1 ? elements[0].label : "(" + std::to_string(elements.size()) + " elements)";
    }

    // The initialiser writes the catalogue before the tables are built from the directory. The
    // stream is a temporary that closes at the end of its statement, so the file is complete when
    // it is read. The directory belongs to the base class and so exists before this member.
    platform::foundation::StringTables strings = [this] {
        std::ofstream(dir / "MetronomePracticeWidget.xcstrings") << R"({"sourceLanguage":"en","strings":{
            "MetronomePracticeWidget.unit.min":{"localizations":{"en":{"stringUnit":{"state":"translated","value":"min"}}}},
            "MetronomePracticeWidget.unit.hourShort":{"localizations":{"en":{"stringUnit":{"state":"translated","value":"h"}}}},
            "MetronomePracticeWidget.unit.minuteShort":{"localizations":{"en":{"stringUnit":{"state":"translated","value":"m"}}}},
            "MetronomePracticeWidget.label.weeklyPractice":{"localizations":{"en":{"stringUnit":{"state":"translated","value":"This week"}}}}},
            "version":"1.0"})";
        return platform::foundation::StringTables(dir.path());
    }();
};

} // namespace

TEST(PracticeTotal, RoundsToWholeMinutesAndSplitsHours) {
    // Rounding to the nearest minute comes before the split into hours: 3569 s is 59.48 min and
    // stays 59, while 3570 s is 59.5 min, rounds to 60 and becomes 1 h 0 min. Negative totals
    // count as 0. The largest value leaves 1807 s after its whole hours, which is 30 min 7 s and
    // rounds to 30.
    const struct {
        std::int64_t seconds;
        std::vector<std::int64_t> numbers;
    } cases[] = {
        {0, {0}},
        {29, {0}},
        {30, {1}},
        {3569, {59}},
        {3570, {1, 0}},
        {5400, {1, 30}},
        {7199, {2, 0}},
        {-5, {0}},
        {std::numeric_limits<std::int64_t>::min(), {0}},
        // Saturates rather than overflow.
        {std::numeric_limits<std::int64_t>::max(), {std::numeric_limits<std::int64_t>::max() / 3600, 30}},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> numbers;
        for (const auto& group : practiceTotalGroups(c.seconds)) numbers.push_back(group.number);
        EXPECT_EQ(numbers, c.numbers) << c.seconds;
    }
    // The minute unit depends on the number of groups: minutes alone use the longer key, minutes
    // after hours the short one.
    EXPECT_STREQ(practiceTotalGroups(0)[0].unitKey, "MetronomePracticeWidget.unit.min");
    EXPECT_STREQ(practiceTotalGroups(3570)[1].unitKey, "MetronomePracticeWidget.unit.minuteShort");
}

TEST_F(PracticeViewTest, EveryFamilySpeaksOneLabelAndOpensItsLink) {
    const struct {
        WidgetFamily family;
        Size size;
        const char* link;
    } cases[] = {
        {WidgetFamily::systemSmall, {158, 158}, "metronome://main?subplace=widget_homescreen_practice_tracker_small"},
        {WidgetFamily::systemMedium, {338, 158}, "metronome://main?subplace=widget_homescreen_practice_tracker_medium"},
        {WidgetFamily::accessoryRectangular,
         {160, 72},
         "metronome://main?subplace=widget_lockscreen_practice_tracker_rectangular"},
        // Any other family gets the small layout.
        {WidgetFamily::systemLarge, {338, 354}, "metronome://main?subplace=widget_homescreen_practice_tracker_small"},
    };
    for (const auto& c : cases) {
        const auto root = render(c.family, week(0), c.size);
        EXPECT_EQ(spoken(root), "0 min, This week");
        // The centre of the widget is tapped, and the link has to name the size that was actually
        // laid out, so an unlisted family reports the small one.
        EXPECT_EQ(hitTest(root, {c.size.width / 2, c.size.height / 2})->url->absoluteString(), c.link);
    }
    EXPECT_EQ(spoken(render(WidgetFamily::systemSmall, week(5400))), "1 h 30 m, This week");
    // The total row shows number and unit pairs.
    const auto small = render(WidgetFamily::systemSmall, week(3570), {158, 158});
    // The nodes are matched by their localisation keys although the catalogue holds translations,
    // while the spoken label above contains the translated units.
    for (const char* shown :
         {"1", "MetronomePracticeWidget.unit.hourShort", "0", "MetronomePracticeWidget.unit.minuteShort"})
        EXPECT_TRUE(find(small, text(shown))) << shown;
    // 3570 s rounds to 60 minutes, which must carry over into an hour instead of being shown as
    // 60.
    EXPECT_FALSE(find(small, text("60")));
}

TEST_F(PracticeViewTest, TheWeekRowMarksTodayAndPracticedDays) {
    const auto root = render(WidgetFamily::systemMedium, week(7200));
    // Each day's cell is found by the identity attached to it, so the count also shows that no day
    // was dropped or merged.
    const auto cells = findAll(root, [](const FrameNode& n) { return n.modifier<modifier::Identity>() != nullptr; });
    ASSERT_EQ(cells.size(), 7u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& cell = *cells[i];
        // The row's width is divided among seven cells, so the widths are compared with a small
        // tolerance and not for exact equality.
        EXPECT_NEAR(cell.frame.size.width, cells[0]->frame.size.width, 1e-9);
        const auto* label = find(cell, [](const FrameNode& n) { return n.modifier<modifier::Opacity>(); });
        ASSERT_TRUE(label);
        // Index 3 is today and index 1 a past practice day. Keeping them apart shows that label
        // opacity and ring colour follow today, while the flame follows practice.
        EXPECT_EQ(label->modifier<modifier::Opacity>()->value, i == 3 ? 1 : 0.32) << i;
        const auto* ring = find(cell, [](const FrameNode& n) { return n.content<node::ShapeView>(); });
        ASSERT_TRUE(ring);
        EXPECT_EQ(ring->content<node::ShapeView>()->color.value,
                  Color::named(i == 3 ? "Label/Primary" : "Accent/Gray6").value);
        EXPECT_EQ(ring->frame.size, (Size{24, 24}));
        const bool flame = find(cell, [](const FrameNode& n) {
                               const auto* image = n.content<node::Image>();
                               return image && image->name == "PracticeFlame";
                           }) != nullptr;
        EXPECT_EQ(flame, i == 1 || i == 3) << i;
    }
    // The weekday labels come from the calendar.
    EXPECT_TRUE(find(*cells[0], text("Mon")));
    // With no days the row keeps its height.
    const auto empty = render(WidgetFamily::systemMedium, week(0, 0));
    EXPECT_TRUE(
        find(empty, [](const FrameNode& n) { return n.kind == FrameKind::frame && n.frame.size.height == 43; }));
}

TEST_F(PracticeViewTest, TheLockScreenLineSitsBesideTheMark) {
    const auto root = render(WidgetFamily::accessoryRectangular, week(5400), {160, 72});
    // Number and unit groups are joined into a single text here, unlike the pairs of the home
    // screen: 5400 s is 90 min, so 1 h 30 m.
    const auto* line = find(root, text("1 h 30 m"));
    ASSERT_TRUE(line);
    // The font in the environment is a description that gets a concrete size only together with
    // the dynamic type size, so both are needed before comparing.
    const auto font = resolve(line->environment.font, line->environment.dynamicTypeSize);
    EXPECT_EQ(font.size, 15);
    EXPECT_EQ(font.weight, FontWeight::semibold);
    const auto* caption = find(root, text("MetronomePracticeWidget.label.weeklyPractice"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(resolve(caption->environment.font, caption->environment.dynamicTypeSize).weight, FontWeight::medium);
    EXPECT_EQ(caption->environment.foreground.kind, ForegroundStyle::Kind::secondary);
    // The mark, 40 wide, at the leading edge: the texts start 10 after it.
    EXPECT_EQ(line->frame.minX(), 50);
    // No background of its own: the container's is empty.
    const auto* background =
        find(root, [](const FrameNode& n) { return n.kind == FrameKind::containerBackgroundContent; });
    ASSERT_TRUE(background);
    EXPECT_TRUE(background->children.empty() || background->children[0].kind == FrameKind::empty);
}
