/*
 * Pins down how strictly JSON text is read and how values are written back. Text goes through
 * parse or decode, a Decoder walks the result member by member, and refusals arrive as
 * DecodingError; dates take the opposite way through encodeDate and serialize.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

using namespace platform::json;

namespace {

// Turns a refusal into an absent value so that the table can hold both outcomes. Any other
// exception still fails the test.
std::optional<std::int64_t> integerOf(const std::string& text) {
    try {
        return decode<std::int64_t>(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// nested(3) is "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

} // namespace

// What counts is the value, not the spelling: 2.0 and 1e2 are integers, while 2^63 is one more
// than the largest.
TEST(Json, IntegersAcceptIntegralNumbersWithin64Bits) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"2", 2},
        {"2.0", 2},
        {"1e2", 100},
        {"-0.0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"1.5", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"9.2233720368547758e18", std::nullopt}, // exactly 2^63
        {"1e400", std::nullopt},
        {"\"2\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(integerOf(c.text), c.value) << c.text;
}

TEST(Json, DuplicateMembersKeepTheFirstOccurrence) {
    EXPECT_EQ(parse(R"({"a":1,"a":2})")["a"], 1);
    // A skipped duplicate may itself hold containers; parsing goes on after it.
    const Json j = parse(R"({"a":{"x":1},"a":[1,{"a":2,"a":[3]}],"b":{"c":[{"d":1,"d":2}]}})");
    EXPECT_EQ(j["a"], Json::parse(R"({"x":1})"));
    EXPECT_EQ(j["b"]["c"][0]["d"], 1);
}

TEST(Json, RefusesWhatIsNotExactlyOneJsonText) {
    for (const std::string text : {"", "{", "[1] x", "{\"a\":1,}", "'a'", "\"\xFF\"", "[1] // note", "NaN"}) {
        EXPECT_THROW(parse(text), DecodingError) << text;
    }
    // White space around the one value is allowed.
    EXPECT_NO_THROW(parse(" \n{\"a\":[]}\t"));
}

TEST(Json, NestingIsLimitedTo512Levels) {
    EXPECT_NO_THROW(parse(nested(512)));
    EXPECT_THROW(parse(nested(513)), DecodingError);
    // Depth far beyond the limit must end in the same error, not in an exhausted stack.
    EXPECT_THROW(parse(nested(100000)), DecodingError);
}

TEST(Json, OptionalMembersTreatNullAsAbsent) {
    const Json j = parse(R"({"a":null,"b":3})");
    const Decoder d(j);
    EXPECT_FALSE(d.optionalMember("a"));
    EXPECT_FALSE(d.optionalMember("missing"));
    EXPECT_EQ(d.decodeIfPresent<std::int64_t>("b"), 3);
    // The same null that reads as absent above is an error where a value is required.
    EXPECT_THROW(d.decode<std::int64_t>("a"), DecodingError);
}

TEST(Json, ErrorsNameTheCodingPath) {
    const Json j = parse(R"({"presets":[{"accents":[1,1.5]}]})");
    try {
        // Each step adds its part to the path: "presets", "[0]", "accents", then the index of the
        // element that failed.
        Decoder(j).member("presets").elements()[0].decode<std::vector<std::int64_t>>("accents");
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.path(), "presets[0].accents[1]");
        EXPECT_STREQ(e.what(), "presets[0].accents[1]: expected an integer, found 1.5");
    }
}

TEST(Json, DatesAreWrittenInTheirShortestFormWithoutTrailingZero) {
    using platform::foundation::Date;
    EXPECT_EQ(serialize(encodeDate(Date(788918400))), "788918400");
    EXPECT_EQ(serialize(encodeDate(Date(-3))), "-3");
    EXPECT_EQ(serialize(encodeDate(Date(0.5))), "0.5");
    EXPECT_EQ(serialize(encodeDate(Date(788918400.123))), "788918400.123");
    // The exponent form is shorter than 17 digits; for 788918400 the plain digits are.
    EXPECT_EQ(serialize(encodeDate(Date(1e16))), "1e+16");
    // JSON has no number for these, so writing them must fail.
    EXPECT_THROW(encodeDate(Date(std::nan(""))), EncodingError);
    EXPECT_THROW(encodeDate(Date(INFINITY)), EncodingError);
}
