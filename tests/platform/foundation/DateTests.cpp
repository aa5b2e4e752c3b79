/*
 * Checks how a Date turns into text and back. The constructor takes seconds since the 2001
 * reference date, and so do the tables, while the Unix tests shift by the distance between the two
 * epochs. Parsing accepts an ISO text with a zone or a plain count of Unix seconds, and gives an
 * empty optional for the rest.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/foundation/Date.h"

using platform::foundation::Date;

// Truncation goes down, not towards zero: -0.0005 lies half a millisecond before the reference, so
// it prints as .999 of the second before.
TEST(Date, IsoTextIsUtcWithMillisecondsTruncatedTowardsThePast) {
    const struct {
        double reference;
        const char* text;
    } cases[] = {
        {0, "2001-01-01T00:00:00.000Z"},
        {788918400, "2026-01-01T00:00:00.000Z"},
        {788918400.9999, "2026-01-01T00:00:00.999Z"},
        {-0.0005, "2000-12-31T23:59:59.999Z"},
        {-978307200, "1970-01-01T00:00:00.000Z"},
        {-63113904000.0, "0001-01-01T00:00:00.000Z"},
        {252423993599.5, "9999-12-31T23:59:59.500Z"},
        {252423993600.0, "+10000-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(Date(c.reference).isoString(), c.text) << c.reference;
}

TEST(Date, IsoTextOfExtremeValuesDoesNotFail) {
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        EXPECT_FALSE(Date(v).isoString().empty());
    }
}

// The epochs are 978307200 seconds apart: 1767225600 - 978307200 = 788918400.
TEST(Date, UnixConversionUsesThe1970Epoch) {
    EXPECT_EQ(Date::fromUnix(1700000000).isoString(), "2023-11-14T22:13:20.000Z");
    EXPECT_DOUBLE_EQ(Date(788918400).timeIntervalSince1970(), 1767225600);
}

TEST(Date, ParsesIsoAndUnixSeconds) {
    const struct {
        const char* text;
        double reference;
    } cases[] = {
        {"2026-01-01T00:00:00Z", 788918400},
        {"2026-01-01T01:00:00+01:00", 788918400},
        {"2025-12-31T19:00:00-0500", 788918400},
        {"2026-01-01T00:00:00.250Z", 788918400.25},
        {"2026-01-01T00:00Z", 788918400},
        {"2024-02-29T12:00:00z", 730900800},
        {"1767225600", 788918400},
        {"1767225600.5", 788918400.5},
        {"-978307200", -1956614400},
    };
    for (const auto& c : cases) {
        const auto parsed = Date::parse(c.text);
        ASSERT_TRUE(parsed) << c.text;
        // Doubles of this size are about 1.2e-7 apart, so fractions need a tolerance; 1e-6 is
        // still far below a millisecond.
        EXPECT_NEAR(parsed->timeIntervalSinceReferenceDate(), c.reference, 1e-6) << c.text;
    }
}

// A time without a zone is refused, and so is 1e20, although it is a finite number.
TEST(Date, RefusesWhatIsNotATime) {
    for (const char* text :
         {"", "abc", "2026-01-01T00:00:00", "2026-02-30T00:00:00Z", "2025-02-29T00:00:00Z", "2026-01-01T24:00:00Z",
          "2026-13-01T00:00:00Z", "2026-01-01T00:00:60Z", "2026-01-01T00:00:00.Z", "2026-01-01 00:00:00Z",
          "2026-01-01T00:00:00Zjunk", "0000-01-01T00:00:00Z", "nan", "inf", "1e400", "1767225600x", "1e20"}) {
        EXPECT_FALSE(Date::parse(text)) << text;
    }
}
