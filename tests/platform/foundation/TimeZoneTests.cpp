/*
 * Checks TimeZone through its three sources: a rule text, a named system zone and the bytes of a
 * TZif file. Rules are compared with worked offsets on both sides of each change, named zones with
 * the C library, and file parsing with TZif images built here, which are then damaged one property
 * at a time. Instants are seconds since 1970 UTC, and offsets are seconds to add to reach local
 * time.
 */
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/CivilDays.h"
#include "platform/foundation/TimeZone.h"
#include "tests/platform/foundation/ZoneNames.h"

using platform::foundation::TimeZone;

namespace {

// Seconds since 1970 for a UTC date and time. Tests also use it for a wall-clock reading, counted
// as if it were UTC. Hours and minutes are widened before multiplying, and no field is
// range-checked.
std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return platform::foundation::daysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 +
           std::int64_t{minute} * 60 + second;
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, which the caller has to notice.
std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A TZif file: a minimal version 1 block, then (for version 2 and later) the data with 64-bit times
// and the footer.
struct TZif {
    // Either a digit character for version 2 and later or the number 0 for version 1, which is how
    // the format marks it. Zero makes bytes() write a single block and leave out the footer.
    char version = '2';
    std::vector<std::int64_t> times;
    // Runs parallel to times: kinds[i] is the index in types that takes effect at times[i]. Both
    // need the same length, because the header carries one count for the two.
    std::vector<std::uint8_t> kinds;
    // Offset from UTC in seconds and whether it is daylight-saving time.
    std::vector<std::pair<std::int32_t, bool>> types{{0, false}};
    std::string footer;

    // Appends the low bytes of the value, most significant first, as TZif requires: 3600 in four
    // bytes is 00 00 0E 10. Negative numbers arrive as two's complement, so -3600 becomes FF FF F1
    // F0.
    static void put(std::string& out, std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (i * 8)) & 0xFF);
    }
    // Writes 44 bytes: the magic, the version, 15 reserved bytes and six four-byte counts. The
    // first three counts stay zero (UT/local indicators, standard/wall indicators, leap seconds);
    // then come transitions, types and abbreviation characters. The counts must match what block()
    // writes, as a reader finds the next part by them.
    static void header(std::string& out, char version, std::size_t times, std::size_t types) {
        out += "TZif";
        out += version;
        out += std::string(15, '\0');
        for (const std::size_t count : {std::size_t{0}, std::size_t{0}, std::size_t{0}, times, types, std::size_t{4}}) {
            put(out, count, 4);
        }
    }
    // Writes the arrays in the order fixed by the format: times, type indexes, types,
    // abbreviations. The caller picks 4 bytes per time for version 1 data and 8 for the later
    // block.
    void block(std::string& out, int timeSize) const {
        for (const auto t : times) put(out, static_cast<std::uint64_t>(t), timeSize);
        for (const auto k : kinds) out += static_cast<char>(k);
        for (const auto& [offset, dst] : types) {
            put(out, static_cast<std::uint32_t>(offset), 4);
            out += static_cast<char>(dst ? 1 : 0);
            // Index of the abbreviation; all types share the one at position 0.
            out += '\0';
        }
        // The explicit length keeps the NUL, which is one of the four characters the header
        // announces. Without it the string would end at "C".
        out += std::string("ABC\0", 4);
    }
    std::string bytes() const {
        std::string out;
        if (version == 0) {
            header(out, 0, times.size(), types.size());
            block(out, 4);
            return out;
        }
        // The leading version 1 block has no transitions and a single type, so a reader of version
        // 2 or later has to step over it to find the real data.
        header(out, version, 0, 1);
        // With an empty types list a default type fills in, so the first block stays well formed
        // and only the second one lacks types.
        TZif{0, {}, {}, {types.empty() ? std::pair<std::int32_t, bool>{0, false} : types.front()}, ""}.block(out, 4);
        header(out, version, times.size(), types.size());
        block(out, 8);
        return out + "\n" + footer + "\n";
    }
};

} // namespace

TEST(TimeZone, RulesGiveOffsetsAroundTheirChanges) {
    // In a rule the sign counts west of Greenwich: EST5 is -5 hours. A change without a time
    // happens at 02:00 on the clock in force before it. So the March change in New York comes at
    // 02:00 + 5 h = 07:00 UTC and the November one at 02:00 + 4 h = 06:00 UTC. In M3.5.0, week 5
    // means the last one and day 0 is Sunday.
    const struct {
        const char* rule;
        std::int64_t instant;
        std::int32_t offset;
    } cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 6, 59, 59), -5 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 7), -4 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 11, 1, 5, 59, 59), -4 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 11, 1, 6), -5 * 3600},
        {"<+03>-3", utc(1900, 1, 1), 3 * 3600},
        {"<+03>-3", utc(2500, 7, 1), 3 * 3600},
        // Negative daylight-saving time (Ireland): winter is the "daylight" time.
        {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2026, 3, 29, 0, 59, 59), 0},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2026, 3, 29, 1), 3600},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2026, 10, 25, 0, 59, 59), 3600},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2026, 10, 25, 1), 0},
        // Negative times (Greenland): the change at -1:00 on the last Sunday of March.
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 3, 29, 0, 59, 59), -2 * 3600},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 3, 29, 1), -3600},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 10, 25, 0, 59, 59), -3600},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 10, 25, 1), -2 * 3600},
        // Daylight-saving time all year: the end at 25:00 on December 31 is the next start.
        {"EST5EDT,0/0,J365/25", utc(2026, 1, 1, 5), -4 * 3600},
        {"EST5EDT,0/0,J365/25", utc(2026, 12, 31, 23), -4 * 3600},
        {"EST5EDT,0/0,J365/25", utc(2027, 1, 1, 5), -4 * 3600},
        // Half an hour of daylight-saving time (Lord Howe), in the southern summer.
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", utc(2026, 1, 15), 11 * 3600},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", utc(2026, 4, 4, 14, 59, 59), 11 * 3600},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", utc(2026, 4, 4, 15), 10 * 3600 + 1800},
        // Jn never counts February 29 (March 1 is J60); n does (day 59 is February 29 in 2024).
        {"XXX3YYY,J60/2,J300/2", utc(2024, 3, 1, 4, 59, 59), -3 * 3600},
        {"XXX3YYY,J60/2,J300/2", utc(2024, 3, 1, 5), -2 * 3600},
        {"XXX3YYY,59/2,299/2", utc(2024, 2, 29, 4, 59, 59), -3 * 3600},
        {"XXX3YYY,59/2,299/2", utc(2024, 2, 29, 5), -2 * 3600},
        // Times beyond the day: 22:00 the day before, 02:00 the day after.
        {"XXX3YYY,M3.2.0/-2,M11.1.0/26", utc(2026, 3, 8, 0, 59, 59), -3 * 3600},
        {"XXX3YYY,M3.2.0/-2,M11.1.0/26", utc(2026, 3, 8, 1), -2 * 3600},
        {"XXX3YYY,M3.2.0/-2,M11.1.0/26", utc(2026, 11, 2, 3, 59, 59), -2 * 3600},
        {"XXX3YYY,M3.2.0/-2,M11.1.0/26", utc(2026, 11, 2, 4), -3 * 3600},
        // Far from today, in both directions.
        {"EST5EDT,M3.2.0,M11.1.0", utc(5000000, 7, 1), -4 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0", utc(-5000000, 1, 1), -5 * 3600},
    };
    for (const auto& c : cases) {
        const auto zone = TimeZone::fromRule(c.rule);
        ASSERT_TRUE(zone) << c.rule;
        EXPECT_EQ(zone->offsetAt(c.instant), c.offset) << c.rule << " at " << c.instant;
    }
}

TEST(TimeZone, MalformedRulesAreRefused) {
    // Covers missing or surplus parts, names that are too short or unclosed, and numbers just out
    // of range, such as month 13, week 6, weekday 7, J0, J366 and hour 168. The long run of digits
    // would overflow an int if it were summed up unchecked.
    for (const char* rule : {"",
                             "EST",
                             "EST5EDT",
                             "EST5EDT,M3.2.0",
                             "EST5EDT,M13.1.0,M11.1.0",
                             "EST5EDT,M3.6.0,M11.1.0",
                             "EST5EDT,M3.2.7,M11.1.0",
                             "EST5EDT,J0,J100",
                             "EST5EDT,J366,J100",
                             "EST5EDT,366,1",
                             "EST25",
                             "E5",
                             "<AB>5",
                             "<+03-3",
                             "EST5EDT,M3.2.0/168,M11.1.0",
                             "EST5:60",
                             "EST5EDT,M3.2.0,M11.1.0x",
                             "EST99999999999",
                             "EST5EDT,,",
                             "5EST"}) {
        EXPECT_FALSE(TimeZone::fromRule(rule)) << rule;
    }
}

// The C library reads the same files: every zone agrees with it around each change and at
// instants from 1800 to 2400.
TEST(TimeZone, AgreesWithTheCLibrary) {
    const char* saved = std::getenv("TZ");
    // Copied now, because the setenv calls below may invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether TZ was set.
    const std::string previous = saved != nullptr ? saved : "";
    std::mt19937_64 random(7);
    std::size_t zones = 0;
    for (const auto& name : zoneNames()) {
        const auto zone = TimeZone::named(name);
        ASSERT_TRUE(zone) << name;
        ++zones;
        // The leading colon asks for the zone file of that name. Otherwise a name such as EST5EDT
        // could also be read as a rule.
        setenv("TZ", (":" + name).c_str(), 1);
        // localtime_r is not required to look at TZ itself, so the new value has to be loaded
        // first.
        tzset();
        std::vector<std::int64_t> instants;
        for (const auto& change : zone->transitions(utc(1800, 1, 1), utc(2400, 1, 1))) {
            // The last second before the change, the change itself and the second after it, where
            // an error of one would show.
            for (const std::int64_t delta : {-1, 0, 1}) instants.push_back(change.at + delta);
        }
        for (int i = 0; i < 50; ++i) {
            // The unsigned long long factor keeps the product, about 1.9e10, from overflowing int.
            // It counts 600 years of 365 days, so the range ends some months before 2400.
            instants.push_back(utc(1800, 1, 1) + static_cast<std::int64_t>(random() % (600ull * 365 * 86400)));
        }
        for (const auto instant : instants) {
            const auto t = static_cast<std::time_t>(instant);
            std::tm local{};
            ASSERT_TRUE(localtime_r(&t, &local));
            ASSERT_EQ(zone->offsetAt(instant), local.tm_gmtoff) << name << " at " << instant;
            // A negative tm_isdst means unknown and must not count as daylight-saving time.
            ASSERT_EQ(zone->kindAt(instant).daylightSaving, local.tm_isdst > 0) << name << " at " << instant;
        }
    }
    // An unset TZ and an empty one mean different things to the C library, so each is put back as
    // it was.
    if (saved != nullptr) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    // Without this, an empty list of names would pass with nothing compared.
    EXPECT_GT(zones, 500u);
}

TEST(TimeZone, WallClockTimesHaveNoneOneOrTwoInstants) {
    const auto newYork = TimeZone::named("America/New_York");
    const auto apia = TimeZone::named("Pacific/Apia");
    ASSERT_TRUE(newYork && apia);
    const struct {
        // Does not own the zone; newYork and apia above keep it alive for the whole test.
        const TimeZone* zone;
        // The wall-clock reading counted as UTC, so an instant is this value minus the offset. On
        // November 1, 01:30 occurs twice: at 05:30 UTC with -4 h and again at 06:30 UTC with -5 h.
        std::int64_t local;
        std::vector<std::int64_t> instants;
    } cases[] = {
        {newYork.get(), utc(2026, 3, 8, 1, 30), {utc(2026, 3, 8, 6, 30)}},
        {newYork.get(), utc(2026, 3, 8, 2, 30), {}}, // skipped
        {newYork.get(), utc(2026, 11, 1, 1, 30), {utc(2026, 11, 1, 5, 30), utc(2026, 11, 1, 6, 30)}},
        {apia.get(), utc(2011, 12, 30, 12), {}}, // Samoa skipped the whole day
        {apia.get(), utc(2011, 12, 31, 12), {utc(2011, 12, 30, 22)}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.zone->instantsAt(c.local), c.instants) << c.local;
    // Where there is a choice, the reading before the change.
    EXPECT_EQ(newYork->offsetBeforeChangeAt(utc(2026, 3, 8, 2, 30)), -5 * 3600);
    // Of the two readings of 01:30, this is the earlier, still in daylight-saving time.
    EXPECT_EQ(newYork->offsetBeforeChangeAt(utc(2026, 11, 1, 1, 30)), -4 * 3600);
    // From June the latest change is the one in March, with the offsets on both sides of it.
    const auto change = newYork->transitionAtOrBefore(utc(2026, 6, 1));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->at, utc(2026, 3, 8, 7));
    EXPECT_EQ(change->before.offset, -5 * 3600);
    EXPECT_EQ(change->after.offset, -4 * 3600);
}

TEST(TimeZone, OnlyPlainZoneNamesAreRead) {
    // Digits, plus, hyphen, underscore and more than one slash all belong to real names.
    for (const char* name : {"UTC", "Etc/GMT+5", "America/Argentina/Buenos_Aires", "America/Port-au-Prince", "GMT0"}) {
        EXPECT_TRUE(TimeZone::named(name)) << name;
    }
    const std::string longName(200, 'A');
    // Refuses absolute paths, dot and empty components, and characters outside plain names. It
    // also refuses names that can exist in the zone directory but are not zones of their own, such
    // as "zone.tab", the directory "Etc" and the "right" and "posix" trees.
    for (const std::string& name : std::vector<std::string>{
             "", "/etc/localtime", "../zoneinfo/UTC", "Europe/../Europe/Berlin", "Europe/./Berlin", "Europe//Berlin",
             "Europe/Berlin/", "posixrules", "localtime", "right/UTC", "posix/UTC", "Europe/Ber lin", "Europe\\Berlin",
             "zone.tab", "Europe/Nowhere", "Etc", longName}) {
        EXPECT_FALSE(TimeZone::named(name)) << name;
    }
    // Read once and kept.
    EXPECT_EQ(TimeZone::named("Europe/Berlin"), TimeZone::named("Europe/Berlin"));
}

TEST(TimeZone, ReadsEachVersionOfTheFormat) {
    TZif file;
    // Each period has its own offset, so an answer shows where it came from. Before 1990 type 0
    // applies (1800), then types 1 and 2 take effect. The footer's 3600 differs from the last
    // type's 7200, so the two cannot be confused after 2000.
    file.times = {utc(1990, 1, 1), utc(2000, 1, 1)};
    file.kinds = {1, 2};
    file.types = {{1800, false}, {3600, false}, {7200, true}};
    file.footer = "<+01>-1";
    for (const char version : {'2', '3', '4'}) {
        file.version = version;
        const auto zone = TimeZone::parse(file.bytes());
        ASSERT_TRUE(zone) << version;
        EXPECT_EQ(zone->offsetAt(utc(1989, 12, 31)), 1800);
        EXPECT_EQ(zone->offsetAt(utc(1995, 1, 1)), 3600);
        // The instant of the last change still belongs to the table; the footer applies after it.
        EXPECT_EQ(zone->offsetAt(utc(2000, 1, 1)), 7200);
        EXPECT_EQ(zone->offsetAt(utc(2001, 1, 1)), 3600); // the footer's
    }
    file.version = 0; // 32-bit times only, no footer: the last change lasts
    const auto v1 = TimeZone::parse(file.bytes());
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->offsetAt(utc(1995, 1, 1)), 3600);
    EXPECT_EQ(v1->offsetAt(utc(2030, 1, 1)), 7200);
}

TEST(TimeZone, CorruptOrTruncatedFilesAreRefusedSafely) {
    const std::string berlin = fileBytes("/usr/share/zoneinfo/Europe/Berlin");
    ASSERT_TRUE(TimeZone::parse(berlin));
    // Each proper prefix must be refused, even the one that lacks just the final newline.
    for (std::size_t length = 0; length < berlin.size(); ++length) {
        EXPECT_FALSE(TimeZone::parse(berlin.substr(0, length))) << length;
    }
    // Damaged bytes: whatever is accepted can be asked anything.
    std::mt19937 random(11);
    // One to four bytes are overwritten per round, with a fixed seed so that a failure repeats.
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = berlin;
        for (int i = 0; i < 1 + round % 4; ++i) {
            damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
        }
        if (const auto zone = TimeZone::parse(damaged)) {
            // The ends of the 64-bit range are where adding or subtracting an offset could
            // overflow. The results are ignored; the calls just have to return.
            for (const std::int64_t t :
                 {INT64_MIN, -utc(3000, 1, 1), std::int64_t{0}, utc(2026, 3, 29, 1), INT64_MAX}) {
                (void)zone->offsetAt(t);
                (void)zone->instantsAt(t);
                (void)zone->transitionAtOrBefore(t);
            }
        }
    }
    // Files that lie about themselves.
    TZif valid;
    valid.times = {utc(1990, 1, 1), utc(2000, 1, 1)};
    valid.kinds = {1, 0};
    valid.types = {{0, false}, {3600, false}};
    // The undamaged file has to parse, or the refusals below would prove nothing about the single
    // change made in each copy.
    ASSERT_TRUE(TimeZone::parse(valid.bytes()));
    auto badKind = valid;
    // Index 2 is one past the two types, 0 and 1.
    badKind.kinds = {1, 2};
    auto descending = valid;
    descending.times = {utc(2000, 1, 1), utc(1990, 1, 1)};
    auto hugeOffset = valid;
    // 100000 seconds is more than 27 hours.
    hugeOffset.types = {{0, false}, {100000, false}};
    auto badFooter = valid;
    // Names a daylight-saving time without its dates, which fromRule refuses too.
    badFooter.footer = "EST5EDT";
    auto noTypes = valid;
    // Transitions and their indexes go as well, so that the missing types are the only thing
    // wrong.
    noTypes.times = {};
    noTypes.kinds = {};
    noTypes.types = {};
    for (const auto& file : {badKind, descending, hugeOffset, badFooter, noTypes}) {
        EXPECT_FALSE(TimeZone::parse(file.bytes()));
    }
    // A count that claims four billion transitions.
    std::string huge = valid.bytes();
    // Searching from 4 passes over the magic at the start and finds the second header.
    const std::size_t secondHeader = huge.find("TZif", 4);
    // The transition count lies at 4 + 1 + 15 + 3 * 4 = 32. At nine bytes per transition the claim
    // comes to about 38 GB, so the count has to be checked against the bytes present before memory
    // is reserved for it.
    for (int i = 0; i < 4; ++i) huge[secondHeader + 32 + i] = '\xFF';
    EXPECT_FALSE(TimeZone::parse(huge));
    std::string noFooterEnd = valid.bytes();
    // The footer must be closed by its newline, even when the footer itself is empty as here.
    noFooterEnd.pop_back();
    EXPECT_FALSE(TimeZone::parse(noFooterEnd));
}
