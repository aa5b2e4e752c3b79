#include "MetronomeWidgets/LiveActivity/DailyTotalDisplay.h"

#include "MetronomeWidgets/Kit/Palette.h"
#include "MetronomeWidgets/Kit/Typography.h"
#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"

namespace metronome {

using namespace platform::ui;

namespace {

constexpr const char* dailyTotalTable = "MetronomeLiveActivityExpandedContent";

// The lock screen's timer font: system 33, monospaced, tracking 0.4, monospaced digits. Like the
// island's, a total of 100 minutes or more shrinks (to 70 %) to fit the width of "99:59"; cut at
// its leading edge, as it once was, "120:00" read "20:00".
View lockScreenTimeFont(const View& content) {
    return content.font(Font::system(33, FontWeight::regular, FontDesign::monospaced).withMonospacedDigits())
        .tracking(0.4)
        .lineLimit(1)
        .minimumScaleFactor(0.7);
}

} // namespace

View DailyTotalTimeStyle(const View& content, Color color) {
    return content.font(Font::style(TextStyle::largeTitle).withMonospacedDigits())
        .tracking(0.4)
        .lineLimit(1)
        .minimumScaleFactor(0.7)
        .foregroundColor(std::move(color))
        .frame(std::nullopt, 50, Alignment::trailing());
}

View dailyTotalValue(const ContentState& state, bool lockScreen) {
    const Color color = lockScreen || state.isPlaying ? Palette::labelPrimary() : Palette::labelSecondary();
    const std::int64_t frozen = state.dailyTotalFrozenSeconds;
    if (state.isPlaying && frozen < DailyTotalDurationFormat::limitSeconds) {
        const View placeholder = Verbatim("99:59");
        const auto timer = dailyTotalTimer(state);
        const View live = TimerText(timer.start, timer.end, timer.pauseTime);
        // The placeholder decides the width. A wider timer shrinks, as every number does, rather
        // than lose a digit; the clip stays for what a number still cannot help.
        return (lockScreen ? lockScreenTimeFont(placeholder) : DailyTotalTimeStyle(placeholder, color))
            .hidden()
            .overlay((lockScreen ? lockScreenTimeFont(live).foregroundColor(Palette::labelPrimary())
                                 : DailyTotalTimeStyle(live, Palette::labelPrimary()))
                         .multilineTextAlignment(TextAlignment::trailing)
                         .privacySensitive(false)
                         .frameMaxWidth(Alignment::trailing()),
                     // Trailing, so that what overflows leaves at the leading edge.
                     Alignment::trailing())
            .frame(std::nullopt, 50)
            .clipShape(Shape::rectangle());
    }
    const View text = frozen >= DailyTotalDurationFormat::limitSeconds
                          ? Text({"MetronomeLiveActivityExpandedContent.label.overflow", dailyTotalTable})
                          : Number(DailyTotalDurationFormat().format(Duration::ofSeconds(frozen)));
    return DailyTotalTimeStyle(text, color);
}

// The caption stays on one line and may shrink to 0.8 of its size, which leaves room for longer
// translations before they are cut off.
View dailyTotalCaption() {
    return styled(Text({"MetronomeLiveActivityExpandedContent.label.dailyTotal", dailyTotalTable}),
                  AppTextStyle::subheadline())
        .foregroundColor(Palette::labelPrimary())
        .lineLimit(1)
        .minimumScaleFactor(0.8)
        .accessibilityHidden();
}

} // namespace metronome
