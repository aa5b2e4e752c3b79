/*
 * Pins what the widget bundle offers: five configurations in a fixed order, four static widgets
 * followed by one Live Activity, compared with a table written out by hand.
 */
#include <gtest/gtest.h>

#include "MetronomeWidgets/Bundle/MetronomeWidgetsBundle.h"

using namespace metronome;
using platform::widgetkit::ActivityConfiguration;
using platform::widgetkit::StaticConfiguration;
using platform::widgetkit::WidgetFamily;

TEST(MetronomeWidgetsBundle, ListsFiveEntriesInOrder) {
    const auto body = MetronomeWidgetsBundle().body();
    // Stops the test on a wrong size, since the lines below index up to body[4].
    ASSERT_EQ(body.size(), 5u);
    const struct {
        const char* kind;
        std::vector<WidgetFamily> families;
        bool marginsDisabled;
    } expected[] = {
        {"MetronomeControlWidget", {WidgetFamily::systemSmall, WidgetFamily::systemMedium}, true},
        {"MetronomePresetsWidget", {WidgetFamily::systemMedium, WidgetFamily::systemLarge}, true},
        {"MetronomePracticeWidget",
         {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::accessoryRectangular},
         true},
        {"MetronomeLockScreenWidget", {WidgetFamily::accessoryCircular}, false},
    };
    // Covers indexes 0 to 3, one for each row of the table. std::get throws when an entry holds
    // the other alternative, so an activity in one of these places fails here.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& widget = std::get<StaticConfiguration>(body[i]);
        EXPECT_EQ(widget.kind, expected[i].kind);
        EXPECT_EQ(widget.supportedFamilies, expected[i].families);
        EXPECT_EQ(widget.contentMarginsDisabled, expected[i].marginsDisabled);
        // Both text keys derive from the kind, which is also the table's name.
        EXPECT_EQ(widget.displayName.key, std::string(expected[i].kind) + ".gallery.displayName");
        EXPECT_EQ(widget.description.key, std::string(expected[i].kind) + ".gallery.description");
        EXPECT_EQ(widget.displayName.table, expected[i].kind);
    }
    EXPECT_EQ(std::get<ActivityConfiguration>(body[4]).attributesType, "MetronomeActivityAttributes");
}
