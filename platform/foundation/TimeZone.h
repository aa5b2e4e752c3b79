#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// A time zone read from the system's tz database (/usr/share/zoneinfo, TZif versions 1 to 4),
// or made from a POSIX TZ rule such as "EST5EDT,M3.2.0,M11.1.0". Instants are whole seconds
// since 1970-01-01T00:00:00Z; offsets are seconds east of UTC. Instants beyond ±2^60 s count as
// the nearest end of that range.
//
// Immutable, so one zone is shared by every calendar that uses it and by every thread.
class TimeZone {
public:
    // The zone of `/usr/share/zoneinfo/<identifier>`; absent when the identifier is not a plain
    // relative path of the tz database's kind or its file is missing or unreadable. A zone once
    // read is kept for the life of the process.
    [[nodiscard]] static std::shared_ptr<const TimeZone> named(const std::string& identifier);
    // A zone that follows one POSIX TZ rule at all times ("<+03>-3", "CET-1CEST,M3.5.0,M10.5.0/3").
    // A rule that names daylight-saving time must say when it starts and ends.
    [[nodiscard]] static std::shared_ptr<const TimeZone> fromRule(std::string_view rule);
    // The zone in TZif bytes; absent when they are not a complete, consistent TZif file, or count
    // leap seconds (the "right/" variants), which would need a clock of their own.
    [[nodiscard]] static std::shared_ptr<const TimeZone> parse(std::string_view bytes);

    struct Kind {
        std::int32_t offset = 0;
        bool daylightSaving = false;
        bool operator==(const Kind&) const = default;
    };
    // A change of offset (or of daylight-saving time at the same offset).
    struct Transition {
        std::int64_t at = 0;
        Kind before;
        Kind after;
    };

    Kind kindAt(std::int64_t instant) const;
    std::int32_t offsetAt(std::int64_t instant) const { return kindAt(instant).offset; }
    // The instants whose wall-clock time (seconds since 1970-01-01T00:00:00 local) is `local`,
    // earliest first: none in a gap, two in an overlap.
    std::vector<std::int64_t> instantsAt(std::int64_t local) const;
    // The offset that makes `local` an instant when a gap or an overlap leaves a choice: the one in
    // effect before the change (ICU's "former" reading, for skipped and repeated times alike).
    std::int32_t offsetBeforeChangeAt(std::int64_t local) const;
    // The latest change at or before `instant`.
    std::optional<Transition> transitionAtOrBefore(std::int64_t instant) const;
    // The changes in [from, to], in order, and the kind in effect just before `from`.
    std::vector<Transition> transitions(std::int64_t from, std::int64_t to, Kind* before = nullptr) const;

    // A POSIX rule: standard time, and daylight-saving time between two dates of each year.
    struct Rule {
        enum class DateForm { julianNoLeap, zeroBased, monthWeekDay };
        struct Date {
            DateForm form = DateForm::monthWeekDay;
            int day = 0;              // Jn: 1...365; n: 0...365; Mm.w.d: the weekday, 0 = Sunday
            int month = 0;            // Mm.w.d: 1...12
            int week = 0;             // Mm.w.d: 1...5 (5: the last)
            std::int32_t time = 7200; // seconds of local time in effect before the change
        };
        std::int32_t standardOffset = 0;
        std::optional<std::int32_t> daylightOffset; // absent: no daylight-saving time
        Date start, end;
    };

    struct Data {
        std::vector<std::int64_t> times; // ascending
        std::vector<std::uint8_t> kinds; // per time, an index into `kindList`
        std::vector<Kind> kindList;      // the first one is in effect before the first time
        std::optional<Rule> footer;      // after the last time
    };
    explicit TimeZone(Data data) : data_(std::move(data)) {}
    const Data& data() const { return data_; }

private:
    Kind explicitKindAt(std::int64_t instant) const;
    Kind ruleKindAt(std::int64_t instant) const;
    bool ruleApplies(std::int64_t instant) const;
    void ruleTransitions(std::int64_t from, std::int64_t to, std::vector<Transition>& out) const;

    Data data_;
};

namespace timezone_detail {
// A POSIX TZ rule with the TZif footer's extensions (rule times from -167 to 167 hours, names in
// angle brackets); absent unless the whole text is one. With daylight-saving time its dates must be
// given: there is no default to fall back on.
[[nodiscard]] std::optional<TimeZone::Rule> parseRule(std::string_view text);
// A path below /usr/share/zoneinfo that names a zone: relative, no "." or ".." components, only
// letters, digits and "_+-./", each component starting with a capital letter as the tz
// database's names do (which leaves out "posixrules", "right/...", "zone.tab" and the like).
bool isZoneName(std::string_view identifier);
} // namespace timezone_detail

} // namespace platform::foundation
