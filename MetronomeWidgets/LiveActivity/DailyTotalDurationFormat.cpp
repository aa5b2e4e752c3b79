/*
 * Turns a daily total in seconds into display text, into the dates a timer runs between, and into
 * a spoken label. text() alone makes the digits: format() feeds it a capped magnitude, and the
 * spoken value feeds it the frozen seconds. The timer's default length and the switch to the
 * overflow text use the same limitSeconds, so changing that constant moves them together.
 */
#include "MetronomeWidgets/LiveActivity/DailyTotalDurationFormat.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "platform/foundation/Json.h"

namespace metronome {
namespace {

// |seconds|, where the most negative value (which has no magnitude in 64 bits) counts as
// beyond any limit.
std::uint64_t magnitude(std::int64_t seconds) {
    // Negating this value would overflow a signed 64-bit integer, which is undefined; 2^63 does
    // fit the unsigned result.
    if (seconds == std::numeric_limits<std::int64_t>::min()) return std::uint64_t{1} << 63;
    return static_cast<std::uint64_t>(seconds < 0 ? -seconds : seconds);
}

} // namespace

std::string DailyTotalDurationFormat::text(std::int64_t seconds) {
    char buffer[48];
    if (seconds < 0) return "00:00";
    // The last value written in digits is 59999, as "999:59".
    if (seconds >= limitSeconds) return ">16h";
    const std::int64_t minutes = seconds / 60;
    const std::int64_t rest = seconds % 60;
    // For example, 65 gives "01:05", 5999 gives "99:59" and 6000 gives "100:00".
    std::snprintf(buffer, sizeof buffer, seconds < 6000 ? "%02" PRId64 ":%02" PRId64 : "%" PRId64 ":%02" PRId64,
                  minutes, rest);
    return buffer;
}

std::string DailyTotalDurationFormat::format(Duration duration) const {
    const std::uint64_t whole = magnitude(duration.seconds);
    // Capping comes before the cast, so even 2^63 fits the signed type. Since the sign is already
    // gone, -75 seconds reads "01:15" here, while text(-75) gives "00:00".
    return text(static_cast<std::int64_t>(std::min<std::uint64_t>(whole, limitSeconds)));
}

std::optional<Duration> DailyTotalDurationFormat::discreteInputBefore(Duration duration) const {
    const std::uint64_t c = magnitude(duration.seconds);
    // Zero has to leave first, because c - 1 is unsigned and would wrap to a huge number.
    if (c == 0) return std::nullopt;
    return Duration::ofSeconds(static_cast<std::int64_t>(std::min<std::uint64_t>(c - 1, INT64_MAX)));
}

std::optional<Duration> DailyTotalDurationFormat::discreteInputAfter(Duration duration) const {
    const std::uint64_t c = magnitude(duration.seconds);
    // No change after the limit: the text stays ">16h".
    if (c >= static_cast<std::uint64_t>(limitSeconds)) return std::nullopt;
    return Duration::ofSeconds(static_cast<std::int64_t>(c + 1));
}

void to_json(platform::json::Json& json, const DailyTotalDurationFormat&) {
    json = platform::json::Json::object();
}
void from_json(const platform::json::Decoder&, DailyTotalDurationFormat&) {}

DailyTotalTimer dailyTotalTimer(const ContentState& state) {
    const Date start = state.dailyTotalStart.value_or(Date(0));
    const Date end = state.dailyTotalEnd.value_or(start + static_cast<double>(DailyTotalDurationFormat::limitSeconds));
    std::optional<Date> pauseTime;
    // A missing start means no timer runs. The pause then lies the frozen seconds after the
    // reference date, so 754 frozen seconds stand still at 12:34.
    if (!state.dailyTotalStart) pauseTime = start + static_cast<double>(state.dailyTotalFrozenSeconds);
    return {start, end, pauseTime};
}

std::optional<std::string> dailyTotalSpokenValue(const ContentState& state) {
    if (state.dailyTotalFrozenSeconds >= DailyTotalDurationFormat::limitSeconds) return std::nullopt;
    return DailyTotalDurationFormat::text(state.dailyTotalFrozenSeconds);
}

std::string dailyTotalAccessibilityLabel(const ContentState& state, const platform::foundation::StringTables& strings,
                                         const std::string& locale) {
    constexpr const char* table = "MetronomeLiveActivityExpandedContent";
    const auto spoken = dailyTotalSpokenValue(state);
    // The overflow text is looked up only when there is no spoken value, that is from 60000 frozen
    // seconds on.
    const std::string value =
        spoken ? *spoken : strings.string({"MetronomeLiveActivityExpandedContent.label.overflow", table}, locale);
    return strings.text({"MetronomeLiveActivityExpandedContent.accessibility.dailyTotal", table, {value}}, locale);
}

} // namespace metronome
