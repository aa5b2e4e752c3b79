/*
 * Checks the identifiers that say where a widget sits and the deep links that carry them. A
 * placement, a role and a size are joined into one subplace string, which then becomes a query
 * value in a link, followed by a preset id when one is given. The last test goes below the links,
 * to the URL builder, and covers input it must refuse.
 */
#include <gtest/gtest.h>

#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "MetronomeWidgets/Places/MetronomeWidgetSubplace.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

using namespace metronome;
namespace Subplace = MetronomeWidgetSubplace;
using Host = MetronomeDeepLink::Host;

TEST(MetronomeWidgetSubplace, JoinsItsThreeParts) {
    using P = Subplace::Placement;
    using R = Subplace::Role;
    using S = Subplace::Size;
    const struct {
        P placement;
        R role;
        S size;
        const char* text;
    } cases[] = {
        {P::homescreen, R::simplePlay, S::small, "widget_homescreen_simple_play_small"},
        {P::homescreen, R::simplePlay, S::medium, "widget_homescreen_simple_play_medium"},
        {P::homescreen, R::presetPlay, S::medium, "widget_homescreen_preset_play_medium"},
        {P::homescreen, R::presetPlay, S::large, "widget_homescreen_preset_play_large"},
        {P::lockscreen, R::simplePlay, S::circular, "widget_lockscreen_simple_play_circular"},
        {P::homescreen, R::practiceTracker, S::small, "widget_homescreen_practice_tracker_small"},
        {P::lockscreen, R::practiceTracker, S::rectangular, "widget_lockscreen_practice_tracker_rectangular"},
    };
    for (const auto& c : cases) EXPECT_EQ(Subplace::make(c.placement, c.role, c.size), c.text);
}

TEST(MetronomeDeepLink, CarriesSubplaceThenPreset) {
    // The clock's value does not matter here: only the first preset's id is used, and it is
    // compared with fixed text below.
    const auto first = MetronomeWidgetSnapshot::sample(platform::foundation::FixedClock({})).presets[0].id;
    EXPECT_EQ(MetronomeDeepLink::make(Host::main, "widget_homescreen_simple_play_medium").absoluteString(),
              "metronome://main?subplace=widget_homescreen_simple_play_medium");
    EXPECT_EQ(
        MetronomeDeepLink::make(Host::main, "widget_homescreen_preset_play_large", first).absoluteString(),
        "metronome://main?subplace=widget_homescreen_preset_play_large&preset=AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    EXPECT_EQ(MetronomeDeepLink::make(Host::presets, "widget_homescreen_preset_play_medium").absoluteString(),
              "metronome://presets?subplace=widget_homescreen_preset_play_medium");
    EXPECT_EQ(MetronomeDeepLink::make(Host::main, "widget_lockscreen_practice_tracker_rectangular").absoluteString(),
              "metronome://main?subplace=widget_lockscreen_practice_tracker_rectangular");
    EXPECT_EQ(MetronomeDeepLink::liveActivity().absoluteString(), "metronome://live-activity");
    EXPECT_EQ(MetronomeDeepLink::fallback().absoluteString(), "metronome://main");
    // Equal addresses mean that repeated calls hand out a reference to one shared object instead
    // of building a new URL.
    EXPECT_EQ(&MetronomeDeepLink::fallback(), &MetronomeDeepLink::fallback());
}

TEST(MetronomeDeepLink, PercentEncodesQueryValues) {
    // Characters that would split or change the query are escaped, the percent sign included, so a
    // value that is already encoded gets encoded again. The slash and question mark are legal
    // inside a query and stay, and é is escaped as its two UTF-8 bytes.
    EXPECT_EQ(MetronomeDeepLink::make(Host::main, "a b&c=d+e#f%g/h?i\xC3\xA9").absoluteString(),
              "metronome://main?subplace=a%20b%26c%3Dd%2Be%23f%25g/h?i%C3%A9");
    EXPECT_EQ(MetronomeDeepLink::make(Host::presets, "").absoluteString(), "metronome://presets?subplace=");
}

TEST(URLComponents, RefusesWhatCannotBeAURL) {
    using platform::foundation::URLComponents;
    // A scheme must be present and start with a letter, and a path that follows a host must begin
    // with a slash. Breaking one of these gives no URL at all.
    EXPECT_FALSE((URLComponents{"", "main", "", {}}.url()));
    EXPECT_FALSE((URLComponents{"1abc", "main", "", {}}.url()));
    EXPECT_FALSE((URLComponents{"metronome", "main", "relative", {}}.url()));
    // A query item without a value is written as its bare name, with no equals sign, whereas the
    // empty subplace above keeps its equals sign.
    EXPECT_EQ((URLComponents{"metronome", "main", "/a b", {{"flag", std::nullopt}}}.url()->absoluteString()),
              "metronome://main/a%20b?flag");
}
