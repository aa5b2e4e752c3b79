/*
 * Turns TZif files and POSIX rule strings into time zones, and answers which offset holds at an
 * instant and which instants a wall-clock time stands for. Input is checked in full while it is
 * parsed, so the lookups index into the parsed data without checks of their own. Listed change
 * times govern up to and including the last one; after it the footer rule, if there is one, works
 * out changes year by year. Both sources are merged into one ordered list of changes, on which the
 * wall-clock conversions are built. Zones loaded by name are kept in a cache shared between
 * threads under a mutex.
 */
#include "platform/foundation/TimeZone.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/CivilDays.h"

namespace platform::foundation {
namespace {

// Far beyond any calendar's range, and far enough from the 64-bit limits that adding a few days
// or an offset never overflows.
constexpr std::int64_t instantLimit = std::int64_t{1} << 60;
constexpr std::int64_t secondsPerDay = 86400;
// RFC 8536's bounds for an offset: -25 hours to 26 hours, exclusive.
constexpr std::int32_t minOffset = -89999;
constexpr std::int32_t maxOffset = 93599;
// A window wider than any offset, so that a wall-clock time and its instants fall in it.
constexpr std::int64_t offsetSpan = 3 * secondsPerDay;

// Public lookups clamp first, so that the later additions of days and offsets stay inside 64 bits.
std::int64_t clampInstant(std::int64_t t) {
    return std::clamp(t, -instantLimit, instantLimit);
}

// The result has the sign of `b`, which weekday arithmetic needs for days before 1970:
// floorMod(-5, 7) is 2, where -5 % 7 would be -5.
std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    return a - floorDiv(a, b) * b;
}

bool isLeapYear(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// `month` must be 1 to 12, since it indexes the table unchecked; RuleParser::date() enforces this
// for rules.
int monthLength(std::int64_t year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// --- POSIX rules ---

class RuleParser {
public:
    // Holds only a view, so the text must outlive the parser.
    explicit RuleParser(std::string_view text) : text_(text) {}

    // Reads "EST5EDT,M3.2.0,M11.1.0": name, offset, then optionally a daylight-saving name, its
    // offset and the two dates. Once a second name is present both dates are required, and
    // anything left over fails the whole rule.
    [[nodiscard]] std::optional<TimeZone::Rule> parse() {
        TimeZone::Rule rule;
        std::int32_t westOfUTC = 0;
        if (!name() || !offset(24, westOfUTC)) return std::nullopt;
        // POSIX counts offsets west of UTC as positive, while this class counts east as positive:
        // "EST5" reads as 18000 and is stored as -18000.
        rule.standardOffset = -westOfUTC;
        if (atEnd()) return rule;
        if (!name()) return std::nullopt;
        // A daylight-saving offset that is left out means one hour ahead of standard time: for
        // "EST5EDT" that is -18000 + 3600 = -14400.
        std::int32_t daylight = rule.standardOffset + 3600;
        if (!atEnd() && peek() != ',') {
            if (!offset(24, westOfUTC)) return std::nullopt;
            daylight = -westOfUTC;
        }
        rule.daylightOffset = daylight;
        if (!take(',') || !date(rule.start) || !take(',') || !date(rule.end) || !atEnd()) return std::nullopt;
        return rule;
    }

private:
    bool atEnd() const { return pos_ == text_.size(); }
    // The '\0' at the end matches none of the characters the parser looks for, so take() fails
    // there without a bounds check of its own.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    // "EST", or "<+0330>" with digits and signs.
    [[nodiscard]] bool name() {
        std::size_t length = 0;
        if (take('<')) {
            while (!atEnd() && (isAlpha(peek()) || isDigit(peek()) || peek() == '+' || peek() == '-')) {
                ++pos_;
                ++length;
            }
            // The name is only checked for its form, at least three characters inside the
            // brackets, and is not kept.
            return take('>') && length >= 3;
        }
        while (!atEnd() && isAlpha(peek())) {
            ++pos_;
            ++length;
        }
        return length >= 3;
    }

    // Up to `maxDigits` digits into `value`.
    [[nodiscard]] bool number(int maxDigits, int& value) {
        int digits = 0;
        value = 0;
        while (!atEnd() && isDigit(peek()) && digits < maxDigits) {
            value = value * 10 + (text_[pos_++] - '0');
            ++digits;
        }
        // A run of digits longer than allowed is refused rather than cut: with three digits
        // allowed, "1234" fails instead of giving 123 and leaving "4" behind. The digit limit also
        // keeps `value` from overflowing.
        return digits > 0 && !(isDigit(peek()));
    }

    // [+-]hh[:mm[:ss]], hours at most `maxHours`.
    [[nodiscard]] bool offset(int maxHours, std::int32_t& seconds) {
        // The sign is remembered apart from the hours, so that it covers minutes and seconds too:
        // "-3:30" is -(10800 + 1800) = -12600.
        const bool negative = take('-');
        if (!negative) take('+');
        int hours = 0, minutes = 0, secs = 0;
        if (!number(3, hours) || hours > maxHours) return false;
        if (take(':')) {
            if (!number(2, minutes) || minutes > 59) return false;
            if (take(':') && (!number(2, secs) || secs > 59)) return false;
        }
        const std::int32_t total = hours * 3600 + minutes * 60 + secs;
        seconds = negative ? -total : total;
        return true;
    }

    // Three forms: "J60" counts days from 1 and skips February 29, "59" counts from 0 and includes
    // it, and "M3.2.0" is the second Sunday of March. The ranges checked here are what ruleDay()
    // and monthLength() rely on.
    [[nodiscard]] bool date(TimeZone::Rule::Date& date) {
        using Form = TimeZone::Rule::DateForm;
        if (take('J')) {
            date.form = Form::julianNoLeap;
            if (!number(3, date.day) || date.day < 1 || date.day > 365) return false;
        } else if (take('M')) {
            date.form = Form::monthWeekDay;
            if (!number(2, date.month) || date.month < 1 || date.month > 12 || !take('.')) return false;
            if (!number(1, date.week) || date.week < 1 || date.week > 5 || !take('.')) return false;
            if (!number(1, date.day) || date.day > 6) return false;
        } else {
            date.form = Form::zeroBased;
            if (!number(3, date.day) || date.day > 365) return false;
        }
        // Without "/time" the change comes at 02:00 on the wall clock.
        date.time = 7200;
        // TZif version 3 allows times from -167 to 167 hours.
        return !take('/') || offset(167, date.time);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The day (since 1970-01-01) a rule date falls on in `year`.
std::int64_t ruleDay(const TimeZone::Rule::Date& date, std::int64_t year) {
    using Form = TimeZone::Rule::DateForm;
    const std::int64_t january1 = daysFromCivil(year, 1, 1);
    switch (date.form) {
    // Day 60 is March 1 in every year. In a leap year February 29 lies before it, so days from 60
    // on move one further: January 1 + 59 + 1.
    case Form::julianNoLeap: return january1 + date.day - 1 + (isLeapYear(year) && date.day >= 60 ? 1 : 0);
    case Form::zeroBased: return january1 + date.day;
    case Form::monthWeekDay: break;
    }
    const std::int64_t first = daysFromCivil(year, date.month, 1);
    const std::int64_t firstWeekday = floorMod(first + 4, 7); // 1970-01-01 was a Thursday
    // Finds the first wanted weekday of the month, then adds whole weeks. M3.2.0 in 2024: March 1
    // is a Friday (5), floorMod(0 - 5, 7) is 2, giving March 3, and one more week gives March 10.
    std::int64_t day = first + floorMod(date.day - firstWeekday, 7) + std::int64_t{date.week - 1} * 7;
    // Week 5 means the last such weekday, which may be the fourth. M10.5.0 in 2024 first lands 33
    // days after October 1, past the month's 31 days, and steps back to October 27.
    if (date.week == 5 && day >= first + monthLength(year, date.month)) day -= 7;
    return day;
}

// The year is taken in UTC, so near New Year it can differ from the zone's local year;
// ruleTransitions() allows for that with a year on either side.
std::int64_t yearOf(std::int64_t instant) {
    return civilFromDays(floorDiv(instant, secondsPerDay)).year;
}

// --- TZif ---

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    // Since `pos_` never passes the end, the subtraction cannot wrap, whereas `pos_ + n` could for
    // a huge `n`.
    bool has(std::uint64_t n) const { return n <= bytes_.size() - pos_; }
    [[nodiscard]] bool skip(std::uint64_t n) {
        if (!has(n)) return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    // Big-endian, `size` bytes (1, 4 or 8), sign-extended when `isSigned`; the caller has checked has().
    std::int64_t integer(int size, bool isSigned) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes_[pos_++]);
        // Fills the upper bytes with ones when the top bit read is set: the four bytes FF FF B9 B0
        // become -18000 rather than 4294949296.
        if (isSigned && size < 8 && (value >> (size * 8 - 1)) != 0) value |= ~std::uint64_t{0} << (size * 8);
        return static_cast<std::int64_t>(value);
    }
    std::string_view rest() const { return bytes_.substr(pos_); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The counts come straight from 32-bit fields but are held in 64 bits, so the products and sums in
// blockSize() cannot overflow.
struct Header {
    char version = 0;
    std::uint64_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;

    std::uint64_t blockSize(int timeSize) const {
        // Each change time has a one-byte kind index beside it, and each kind takes 6 bytes: a
        // 4-byte offset, the daylight-saving flag and the index of its designation.
        return timecnt * static_cast<std::uint64_t>(timeSize) + timecnt + typecnt * 6 + charcnt +
               leapcnt * static_cast<std::uint64_t>(timeSize + 4) + isstdcnt + isutcnt;
    }
};

[[nodiscard]] std::optional<Header> readHeader(ByteReader& in) {
    // The header is 44 bytes long: 20 for the magic, version and reserved bytes, then six 4-byte
    // counts. This one check covers all the integer() calls below, which must keep the order of
    // the format.
    if (!in.has(44) || in.rest().substr(0, 4) != "TZif") return std::nullopt;
    Header h;
    h.version = in.rest()[4];
    if (!in.skip(20)) return std::nullopt;
    h.isutcnt = static_cast<std::uint64_t>(in.integer(4, false));
    h.isstdcnt = static_cast<std::uint64_t>(in.integer(4, false));
    h.leapcnt = static_cast<std::uint64_t>(in.integer(4, false));
    h.timecnt = static_cast<std::uint64_t>(in.integer(4, false));
    h.typecnt = static_cast<std::uint64_t>(in.integer(4, false));
    h.charcnt = static_cast<std::uint64_t>(in.integer(4, false));
    // Leap seconds would need a clock of their own ("right/" zones); the rest as RFC 8536 says.
    if (h.leapcnt != 0 || h.typecnt == 0 || h.typecnt > 256 || h.charcnt == 0 ||
        (h.isstdcnt != 0 && h.isstdcnt != h.typecnt) || (h.isutcnt != 0 && h.isutcnt != h.typecnt)) {
        return std::nullopt;
    }
    // The version byte is a NUL for version 1 and an ASCII digit from '2' on for later ones.
    if (h.version != 0 && (h.version < '2' || h.version > '9')) return std::nullopt;
    return h;
}

[[nodiscard]] bool readBlock(ByteReader& in, const Header& h, int timeSize, TimeZone::Data& data) {
    // Checking the whole block first covers every integer() below, and it comes before the resizes
    // so that a false count in the header cannot ask for more memory than the file's size
    // justifies.
    if (!in.has(h.blockSize(timeSize))) return false;
    data.times.resize(static_cast<std::size_t>(h.timecnt));
    for (auto& t : data.times) {
        t = in.integer(timeSize, true);
        if (t < -instantLimit || t > instantLimit) return false;
    }
    // Times must strictly ascend, without duplicates, because the lookups search them by halves.
    if (std::adjacent_find(data.times.begin(), data.times.end(), std::greater_equal<>()) != data.times.end()) {
        return false;
    }
    data.kinds.resize(static_cast<std::size_t>(h.timecnt));
    for (auto& k : data.kinds) {
        const auto index = in.integer(1, false);
        // Checked here because lookups use these indexes on `kindList` directly.
        if (static_cast<std::uint64_t>(index) >= h.typecnt) return false;
        k = static_cast<std::uint8_t>(index);
    }
    data.kindList.resize(static_cast<std::size_t>(h.typecnt));
    for (auto& kind : data.kindList) {
        const auto offset = in.integer(4, true);
        const auto isdst = in.integer(1, false);
        const auto designation = in.integer(1, false);
        if (offset < minOffset || offset > maxOffset || isdst > 1 ||
            static_cast<std::uint64_t>(designation) >= h.charcnt) {
            return false;
        }
        kind = {static_cast<std::int32_t>(offset), isdst == 1};
    }
    // Leap-second records need no skipping, since readHeader() refuses a header that has them. The
    // skip must end exactly after the block, where the second header or the footer starts.
    return in.skip(h.charcnt + h.isstdcnt + h.isutcnt);
}

[[nodiscard]] std::optional<TimeZone::Data> parseTZif(std::string_view bytes) {
    ByteReader in(bytes);
    auto header = readHeader(in);
    if (!header) return std::nullopt;
    TimeZone::Data data;
    if (header->version == 0) {
        if (!readBlock(in, *header, 4, data)) return std::nullopt;
        return data;
    }
    // Version 2 and later repeat the data with 64-bit times, followed by the rule for later times.
    if (!in.skip(header->blockSize(4))) return std::nullopt;
    header = readHeader(in);
    if (!header || header->version == 0 || !readBlock(in, *header, 8, data)) return std::nullopt;
    const std::string_view rest = in.rest();
    if (rest.empty() || rest[0] != '\n') return std::nullopt;
    const auto end = rest.find('\n', 1);
    if (end == std::string_view::npos) return std::nullopt;
    // The rule stands between two newlines. An empty one is valid and leaves `footer` unset, so
    // the last listed kind then holds for all later times; a rule that does not parse rejects the
    // file.
    const std::string_view footer = rest.substr(1, end - 1);
    if (!footer.empty()) {
        data.footer = timezone_detail::parseRule(footer);
        if (!data.footer) return std::nullopt;
    }
    return data;
}

} // namespace

namespace timezone_detail {

std::optional<TimeZone::Rule> parseRule(std::string_view text) {
    return RuleParser(text).parse();
}

// The name becomes part of a file path. Every part must start with a capital letter, which rules
// out "..", an absolute path and empty parts.
bool isZoneName(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    std::size_t start = 0;
    // `<=` lets a trailing slash produce one more, empty part, so "Europe/" is refused. Without a
    // further slash `start` becomes size + 1 and the loop ends.
    while (start <= id.size()) {
        const auto slash = std::min(id.find('/', start), id.size());
        const std::string_view part = id.substr(start, slash - start);
        if (part.empty() || part[0] < 'A' || part[0] > 'Z') return false;
        for (const char c : part) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                            c == '+' || c == '-' || c == '.';
            if (!ok) return false;
        }
        start = slash + 1;
    }
    return true;
}

} // namespace timezone_detail

std::shared_ptr<const TimeZone> TimeZone::named(const std::string& identifier) {
    if (!timezone_detail::isZoneName(identifier)) return nullptr;
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const TimeZone>> zones;
    {
        // The lock is not held while the file is read, so a slow disk does not block lookups of
        // zones already cached.
        const std::lock_guard lock(mutex);
        if (const auto found = zones.find(identifier); found != zones.end()) return found->second;
    }
    std::ifstream file("/usr/share/zoneinfo/" + identifier, std::ios::binary);
    if (!file) return nullptr;
    // The largest zone files are a few kilobytes.
    constexpr std::size_t maxSize = 1 << 20;
    std::string bytes;
    char buffer[8192];
    // The last, short read sets the stream's failure state but still delivers bytes, hence the
    // check of gcount().
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > maxSize) return nullptr;
    }
    auto zone = parse(bytes);
    if (!zone) return nullptr;
    const std::lock_guard lock(mutex);
    // If two threads loaded the same zone at once, emplace() keeps the first and both get that
    // one. Failures are not cached, so a later call tries the file again.
    return zones.emplace(identifier, std::move(zone)).first->second;
}

std::shared_ptr<const TimeZone> TimeZone::fromRule(std::string_view text) {
    auto rule = timezone_detail::parseRule(text);
    if (!rule) return nullptr;
    Data data;
    // There must be at least one kind even when the rule decides everything, because
    // `kindList.front()` is read without a check.
    data.kindList.push_back({rule->standardOffset, false});
    data.footer = rule;
    return std::make_shared<const TimeZone>(std::move(data));
}

std::shared_ptr<const TimeZone> TimeZone::parse(std::string_view bytes) {
    auto data = parseTZif(bytes);
    if (!data) return nullptr;
    return std::make_shared<const TimeZone>(std::move(*data));
}

bool TimeZone::ruleApplies(std::int64_t instant) const {
    // The last listed time itself still belongs to the list; the rule starts one second later.
    return data_.footer && (data_.times.empty() || instant > data_.times.back());
}

TimeZone::Kind TimeZone::explicitKindAt(std::int64_t instant) const {
    const auto next = std::upper_bound(data_.times.begin(), data_.times.end(), instant);
    // Before the first change, or with no changes listed, the first kind applies.
    if (next == data_.times.begin()) return data_.kindList.front();
    return data_.kindList[data_.kinds[static_cast<std::size_t>(next - data_.times.begin() - 1)]];
}

// The rule's changes from `from` to `to` in order, each with the kind it changes to (`before` is
// left for the caller to chain). Where a change ends one year's daylight-saving time at the very
// moment the next year's begins (all-year daylight-saving time), the later year's comes last.
void TimeZone::ruleTransitions(std::int64_t from, std::int64_t to, std::vector<Transition>& out) const {
    const Rule& rule = *data_.footer;
    if (!rule.daylightOffset || from > to) return;
    const Kind standard{rule.standardOffset, false};
    const Kind daylight{*rule.daylightOffset, true};
    std::vector<Transition> changes;
    // One more year on each side, because the offset and a rule time of up to 167 hours can carry
    // a change over New Year.
    for (std::int64_t year = yearOf(from) - 1; year <= yearOf(to) + 1; ++year) {
        // Each change is given in the wall-clock time that holds before it: the start in standard
        // time, the end in daylight-saving time. For New York in 2024, 02:00 on March 10 is 07:00
        // UTC, and 02:00 on November 3 is 06:00 UTC.
        const std::int64_t start = ruleDay(rule.start, year) * secondsPerDay + rule.start.time - rule.standardOffset;
        const std::int64_t end = ruleDay(rule.end, year) * secondsPerDay + rule.end.time - *rule.daylightOffset;
        changes.push_back({start, standard, daylight});
        changes.push_back({end, daylight, standard});
    }
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    for (const auto& change : changes) {
        if (change.at >= from && change.at <= to) out.push_back(change);
    }
}

TimeZone::Kind TimeZone::ruleKindAt(std::int64_t instant) const {
    const Rule& rule = *data_.footer;
    if (!rule.daylightOffset) return {rule.standardOffset, false};
    // Each year has its changes, so the year before holds at least one.
    std::vector<Transition> changes;
    ruleTransitions(instant - 400 * secondsPerDay, instant, changes);
    if (changes.empty()) return {rule.standardOffset, false};
    // The list is in order and its end is inclusive, so its last entry is the change in force at
    // `instant`.
    return changes.back().after;
}

TimeZone::Kind TimeZone::kindAt(std::int64_t instant) const {
    instant = clampInstant(instant);
    return ruleApplies(instant) ? ruleKindAt(instant) : explicitKindAt(instant);
}

std::vector<TimeZone::Transition> TimeZone::transitions(std::int64_t from, std::int64_t to, Kind* before) const {
    from = clampInstant(from);
    to = clampInstant(to);
    // The kind just before `from` starts the chain, so that a change at `from` itself is reported.
    // It is handed to `before` even when the range is empty.
    const Kind prior = kindAt(from - 1);
    if (before != nullptr) *before = prior;
    std::vector<Transition> changes;
    if (from > to) return changes;
    const auto first = std::lower_bound(data_.times.begin(), data_.times.end(), from);
    for (auto t = first; t != data_.times.end() && *t <= to; ++t) {
        changes.push_back({*t, {}, data_.kindList[data_.kinds[static_cast<std::size_t>(t - data_.times.begin())]]});
    }
    if (data_.footer) {
        // Starting one second after the last listed time matches ruleApplies() and keeps the rule
        // from repeating a change the list already holds.
        ruleTransitions(data_.times.empty() ? from : std::max(from, data_.times.back() + 1), to, changes);
    }
    // Entries that change nothing (a new abbreviation, say) are no changes of time.
    std::vector<Transition> result;
    Kind current = prior;
    for (auto& change : changes) {
        if (change.after == current) continue;
        change.before = current;
        current = change.after;
        result.push_back(change);
    }
    return result;
}

std::optional<TimeZone::Transition> TimeZone::transitionAtOrBefore(std::int64_t instant) const {
    instant = clampInstant(instant);
    // Under a rule with daylight-saving time there is a change every year or none at all.
    if (ruleApplies(instant)) {
        // Reaching back no further than the last listed time, but including it, lets that change
        // be found when the rule has not yet made one of its own.
        const std::int64_t from =
            std::max(instant - 800 * secondsPerDay, data_.times.empty() ? -instantLimit : data_.times.back());
        auto changes = transitions(from, instant);
        if (!changes.empty()) return changes.back();
    }
    auto next = std::upper_bound(data_.times.begin(), data_.times.end(), instant);
    // Walks back over entries that keep the same kind until one really changes it. The first entry
    // is compared with the kind in force before all changes.
    while (next != data_.times.begin()) {
        const auto index = static_cast<std::size_t>(next - data_.times.begin() - 1);
        const Kind after = data_.kindList[data_.kinds[index]];
        const Kind before = index == 0 ? data_.kindList.front() : data_.kindList[data_.kinds[index - 1]];
        if (after != before) return Transition{data_.times[index], before, after};
        --next;
    }
    return std::nullopt;
}

std::int32_t TimeZone::offsetBeforeChangeAt(std::int64_t local) const {
    local = clampInstant(local);
    Kind prior;
    const auto changes = transitions(local - offsetSpan, local + offsetSpan, &prior);
    // The latest change whose later reading has begun on the wall clock: in a gap or an overlap
    // the wall-clock time still counts as before the change.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        // The larger offset gives the later wall-clock reading of the change. When New York
        // springs forward, that is 03:00, so 02:30 still gets -18000; when it falls back, it is
        // 02:00, so 01:30 still gets -14400.
        if (local >= change->at + std::max(change->before.offset, change->after.offset)) return change->after.offset;
    }
    return prior.offset;
}

std::vector<std::int64_t> TimeZone::instantsAt(std::int64_t local) const {
    local = clampInstant(local);
    Kind prior;
    const auto changes = transitions(local - offsetSpan, local + offsetSpan, &prior);
    // Candidates are all the offsets in force around this time; each is kept only if the zone has
    // that offset at the instant it leads to. In New York, 01:30 on November 3, 2024 gives 05:30
    // and 06:30 UTC, while 02:30 on March 10 gives none.
    std::vector<std::int32_t> offsets{prior.offset};
    for (const auto& change : changes) offsets.push_back(change.after.offset);
    std::vector<std::int64_t> instants;
    for (const auto offset : offsets) {
        const std::int64_t instant = local - offset;
        if (offsetAt(instant) == offset) instants.push_back(instant);
    }
    std::sort(instants.begin(), instants.end());
    // An offset can occur twice in the window, before one change and after another, and would then
    // give the same instant twice. unique() needs the sort before it.
    instants.erase(std::unique(instants.begin(), instants.end()), instants.end());
    return instants;
}

} // namespace platform::foundation
