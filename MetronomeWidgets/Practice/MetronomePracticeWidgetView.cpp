/*
 * Turns one practice entry into the widget's view tree for a small, medium or lock-screen
 * rectangular layout. The widget family picks the layout, and the layout then decides the subplace
 * in the link, the text styles and whether day cells are built. The drawn total and the
 * accessibility label go through the same rounding into number and unit groups, so they agree. The
 * view computes no practice time itself: totals, day order and day flags arrive finished in the
 * entry's summary.
 */
#include "MetronomeWidgets/Practice/MetronomePracticeWidgetView.h"

#include <limits>

#include "MetronomeWidgets/Kit/MetronomeWidgetChrome.h"
#include "MetronomeWidgets/Kit/Palette.h"
#include "MetronomeWidgets/Kit/Typography.h"
#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "MetronomeWidgets/Places/MetronomeWidgetSubplace.h"

namespace metronome {

using namespace platform::ui;
using platform::widgetkit::WidgetFamily;

namespace {

constexpr const char* practiceTable = "MetronomePracticeWidget";
constexpr const char* weeklyPractice = "MetronomePracticeWidget.label.weeklyPractice";

enum class Layout { small, medium, rectangular };

// Rendered as a template, so the colour comes from the foreground colour and not from the image.
// It is hidden from accessibility because the widget's label already carries the total in words.
View flame() {
    return Image("PracticeFlame")
        .resizable()
        .renderingModeTemplate()
        .aspectRatioFit()
        .foregroundColor(Palette::labelPrimary())
        .frame(11, 12)
        .accessibilityHidden();
}

// Gives two views per group, a number and its unit, so the row holds two views under an hour and
// four from an hour up. The fixed unit height, 39 or 25, sets the small unit text against the
// larger number in a bottom-aligned stack.
View totalRow(std::int64_t totalSeconds, bool medium) {
    std::vector<View> parts;
    for (const auto& group : practiceTotalGroups(totalSeconds)) {
        parts.push_back(styled(Number(std::to_string(group.number)),
                               medium ? AppTextStyle::numeralLarge() : AppTextStyle::numeral())
                            .foregroundColor(Palette::labelPrimary())
                            .minimumScaleFactor(0.6)
                            .lineLimit(1));
        parts.push_back(styled(Text({group.unitKey, practiceTable}),
                               medium ? AppTextStyle::spacedTitle() : AppTextStyle::subheadline())
                            .foregroundColor(Palette::labelSecondary())
                            .frame(std::nullopt, medium ? 39 : 25));
    }
    return HStack(Alignment::bottom(), 4, std::move(parts));
}

View weekCaption() {
    return styled(Text({weeklyPractice, practiceTable}), AppTextStyle::captionSemibold())
        .foregroundColor(Palette::labelPrimary())
        .lineLimit(1)
        .minimumScaleFactor(0.6)
        .frameMaxWidth(Alignment::leading())
        .frame(std::nullopt, 16);
}

// The ring is always drawn and the flame is added on top only for a practised day. Today differs
// by ring colour and by a fully opaque weekday label. The date serves as the cell's identity,
// which works because the summary lists no day twice.
View dayCell(const PracticeWeekSummary::Day& day, const platform::foundation::Calendar& calendar) {
    std::vector<View> ring;
    ring.push_back(
        StrokeBorder(Shape::circle(), day.isToday ? Palette::labelPrimary() : Palette::accentGray6(), 2).frame(24, 24));
    if (day.didPractice) ring.push_back(flame());
    return VStack(
               Alignment::center(), 3,
               {styled(Verbatim(PracticeWeekSummary::weekdayLabel(day.date, calendar)), AppTextStyle::captionSemibold())
                    .foregroundColor(Palette::labelPrimary())
                    .opacity(day.isToday ? 1 : 0.32),
                ZStack(Alignment::center(), std::move(ring))})
        .frameMaxWidth(Alignment::center())
        .id(day.date.isoString());
}

} // namespace

// The result is never empty: 0 seconds gives one group, 0 minutes.
std::vector<PracticeTotalGroup> practiceTotalGroups(std::int64_t totalSeconds) {
    // Rounded to the nearest minute, halves up; a negative total is 0, and the largest totals
    // saturate instead of overflowing.
    const std::int64_t t = std::max<std::int64_t>(totalSeconds, 0);
    // The bound is tested before adding, since signed overflow is undefined.
    const std::int64_t r =
        t > std::numeric_limits<std::int64_t>::max() - 30 ? std::numeric_limits<std::int64_t>::max() : t + 30;
    // The choice is made on the rounded value, so "60 min" never appears: 3569 s becomes 3599 and
    // gives 59 minutes, while 3570 s becomes 3600 and gives 1 hour 0 minutes. For 5400 s, r is
    // 5430, giving 1 hour and 90 % 60 = 30 minutes.
    if (r <= 3599) return {{r / 60, "MetronomePracticeWidget.unit.min"}};
    return {{r / 3600, "MetronomePracticeWidget.unit.hourShort"},
            {(r / 60) % 60, "MetronomePracticeWidget.unit.minuteShort"}};
}

std::string practiceTotalLine(std::int64_t totalSeconds, const Environment& environment) {
    std::string line;
    for (const auto& group : practiceTotalGroups(totalSeconds)) {
        // Empty only before the first group, so the space falls between groups and not in front.
        if (!line.empty()) line += ' ';
        line += std::to_string(group.number) + ' ' + localizedString(environment, {group.unitKey, practiceTable});
    }
    return line;
}

View MetronomePracticeWidgetView::body(const Services& services, const Environment& env) const {
    // A family other than medium and rectangular is drawn as small.
    const Layout layout = family == WidgetFamily::systemMedium           ? Layout::medium
                          : family == WidgetFamily::accessoryRectangular ? Layout::rectangular
                                                                         : Layout::small;
    namespace Subplace = MetronomeWidgetSubplace;
    const bool onLockScreen = layout == Layout::rectangular;
    const std::string subplace =
        Subplace::make(onLockScreen ? Subplace::Placement::lockscreen : Subplace::Placement::homescreen,
                       Subplace::Role::practiceTracker,
                       layout == Layout::medium ? Subplace::Size::medium
                       : onLockScreen           ? Subplace::Size::rectangular
                                                : Subplace::Size::small);
    const auto& summary = entry.summary;

    View content;
    switch (layout) {
    case Layout::small:
        content = metronomeWidgetChrome(
            VStack(Alignment::leading(), 6,
                   {Spacer(0), totalRow(summary.totalSeconds, false).frame(std::nullopt, 44, Alignment::bottom()),
                    weekCaption()})
                .padding(18),
            WidgetPlacement::practiceSmall, env.renderingMode);
        break;
    case Layout::medium: {
        // The calendar only supplies weekday names here; the Monday-first order comes from the
        // summary's days.
        const auto calendar = services.calendars.current();
        std::vector<View> cells;
        // There can be fewer than seven cells, because the summary drops a day the time zone
        // skipped.
        for (const auto& day : summary.days) cells.push_back(dayCell(day, calendar));
        content = metronomeWidgetChrome(
            VStack(Alignment::leading(), 0,
                   {VStack(Alignment::leading(), 0,
                           {totalRow(summary.totalSeconds, true).frame(std::nullopt, 57, Alignment::bottom()),
                            HStack(Alignment::center(), 6, {flame(), weekCaption()})}),
                    Spacer(13), HStack(Alignment::center(), 16, std::move(cells)).frame(std::nullopt, 43)})
                .padding(18),
            WidgetPlacement::practiceMedium, env.renderingMode);
        break;
    }
    case Layout::rectangular:
        // Here the total is a single string, so number and units shrink together when space is
        // short. This branch sets its own container background, as it does not go through the
        // chrome used by the other two.
        content = HStack(Alignment::center(), 10,
                         {MetronomeWidgetMark(40, Palette::backgroundSecondary(), env.renderingMode),
                          VStack(Alignment::leading(), 2,
                                 {Number(practiceTotalLine(summary.totalSeconds, env))
                                      .font(Font::system(15, FontWeight::semibold))
                                      .foregroundStyle(ForegroundStyle::primary())
                                      .lineLimit(1)
                                      .minimumScaleFactor(0.8),
                                  Text({weeklyPractice, practiceTable})
                                      .font(Font::system(15, FontWeight::medium))
                                      .foregroundStyle(ForegroundStyle::secondary())
                                      .lineLimit(1)
                                      .minimumScaleFactor(0.6)})
                              .frameMaxWidth(Alignment::leading())})
                      .containerBackground(View());
        break;
    }
    // Applied after the switch so that all three layouts share the link and the label, for example
    // "1 h 30 m" followed by a comma and the caption.
    return content.widgetURL(MetronomeDeepLink::make(MetronomeDeepLink::Host::main, subplace))
        .widgetAccentable(true)
        .accessibilityLabel(practiceTotalLine(summary.totalSeconds, env) + ", " +
                            localizedString(env, {weeklyPractice, practiceTable}));
}

} // namespace metronome
