/*
 * Follows JSON from text to typed values and back: parse and parseHandingOut read a text, Decoder
 * reads values out of the result and tracks their coding path, and serialize writes them again.
 * Refusals arrive as DecodingError, which the helpers turn into values that a table can hold. The
 * last tests read the same text through the plain reader and through the fast one in windows of
 * several sizes, and require equal results, failures included. The tests share no state, so their
 * order does not matter.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

using namespace platform::json;

namespace {

// Catches DecodingError alone, so a refusal becomes an empty value while an exception of another
// type still fails the test.
std::optional<std::int64_t> integerOf(const std::string& text) {
    try {
        return decode<std::int64_t>(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// A depth of 3 gives [[[]]]: the innermost array is empty, so the depth is exactly the number of
// levels.
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

// The value decides, not the spelling: 2.0 and 1e2 are integers. The edge is 2^63, one more than
// INT64_MAX. As a double INT64_MAX itself rounds up to 2^63, so a range check done in doubles must
// exclude that limit.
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
    // The rule holds at every depth: the object inside the array keeps 1, not 2.
    EXPECT_EQ(j["b"]["c"][0]["d"], 1);
}

// The member stays in the returned document as an empty array, so its elements can be had only
// from the callback. If the first occurrence is no array, it is kept as it is and a later array of
// the same name is dropped without being handed out.
TEST(Json, AnArrayMemberCanBeHandedOutElementByElement) {
    const struct {
        const char* text;
        const char* document; // what is returned
        const char* handed;   // the elements handed out, as an array
    } cases[] = {
        {R"({"a":1,"p":[1,{"x":[2]},"s"],"b":2})", R"({"a":1,"p":[],"b":2})", R"([1,{"x":[2]},"s"])"},
        {R"({"p":[]})", R"({"p":[]})", "[]"},
        // The first occurrence only, as a repeated member keeps its first value.
        {R"({"p":[1],"p":[2]})", R"({"p":[]})", "[1]"},
        {R"({"p":"no array","p":[2]})", R"({"p":"no array"})", "[]"},
        // Only the root object's member.
        {R"({"q":{"p":[1]}})", R"({"q":{"p":[1]}})", "[]"},
        {R"([{"p":[1]}])", R"([{"p":[1]}])", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as an empty array, because a default Json is null and would not equal the []
        // expected where nothing is handed out.
        Json handed = Json::array();
        const Json document =
            platform::json::parseHandingOut(c.text, "p", [&](const Decoder& e) { handed.push_back(e.toJson()); });
        EXPECT_EQ(document, Json::parse(c.document));
        EXPECT_EQ(handed, Json::parse(c.handed));
    }
    // The text is read whole as ever: what follows the array must be JSON too.
    EXPECT_THROW(platform::json::parseHandingOut(R"({"p":[1],"b":})", "p", [](const Decoder&) {}), DecodingError);
    // A fault inside the array is refused as well: the comma calls for another element.
    EXPECT_THROW(platform::json::parseHandingOut(R"({"p":[1,]})", "p", [](const Decoder&) {}), DecodingError);
}

TEST(Json, RefusesWhatIsNotExactlyOneJsonText) {
    // Comments, single quotes, trailing commas and NaN are extensions that some parsers allow;
    // here they are errors. The byte FF cannot occur in UTF-8.
    for (const std::string text : {"", "{", "[1] x", "{\"a\":1,}", "'a'", "\"\xFF\"", "[1] // note", "NaN"}) {
        EXPECT_THROW(parse(text), DecodingError) << text;
    }
    EXPECT_NO_THROW(parse(" \n{\"a\":[]}\t"));
}

// A misspelt literal is reported where it begins: in the second text, tru starts at column 13,
// although the mismatch shows only at the brace in column 16. In the third, x is the 8th character
// but the 10th byte.
TEST(Json, ASyntaxErrorSaysItsLineAndColumn) {
    const struct {
        const char* text;
        const char* where;
    } cases[] = {
        {"{\"a\":1,}", "(line 1, column 8)"},
        {"{\"bpm\":1,\n\"isPlaying\":tru}", "(line 2, column 13)"},
        // Columns count characters, not bytes.
        {"[\"\u00e9\u00e9\", x]", "(line 1, column 8)"},
        {"[1,\n", "(line 2, column 1)"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            // Reached only when the parser accepts the broken text.
            ADD_FAILURE() << c.text;
        } catch (const DecodingError& e) {
            // Only the end of the message is compared, so its wording may change as long as the
            // position comes last.
            EXPECT_TRUE(std::string(e.what()).ends_with(c.where)) << c.text << ": " << e.what();
        }
    }
}

TEST(Json, NestingIsLimitedTo512Levels) {
    EXPECT_NO_THROW(parse(nested(512)));
    EXPECT_THROW(parse(nested(513)), DecodingError);
    // A depth this large could exhaust the stack of a recursive reader that checked its limit only
    // after descending.
    EXPECT_THROW(parse(nested(100000)), DecodingError);
}

TEST(Json, OptionalMembersTreatNullAsAbsent) {
    const Json j = parse(R"({"a":null,"b":3})");
    const Decoder d(j);
    EXPECT_FALSE(d.optionalMember("a"));
    EXPECT_FALSE(d.optionalMember("missing"));
    EXPECT_EQ(d.decodeIfPresent<std::int64_t>("b"), 3);
    // Asked for as a required value, a null is an error, unlike in the optional forms above.
    EXPECT_THROW(d.decode<std::int64_t>("a"), DecodingError);
}

TEST(Json, ErrorsNameTheCodingPath) {
    const Json j = parse(R"({"presets":[{"accents":[1,1.5]}]})");
    try {
        Decoder(j).member("presets").elements()[0].decode<std::vector<std::int64_t>>("accents");
        FAIL();
    } catch (const DecodingError& e) {
        // Each step adds its part: member gives presets, the element [0], decode .accents, and the
        // vector's second item [1].
        EXPECT_EQ(e.path(), "presets[0].accents[1]");
        EXPECT_STREQ(e.what(), "presets[0].accents[1]: expected an integer, found 1.5");
    }
}

// The shortest form is the one with the fewest digits that still reads back as the same double, so
// 788918400.123 shows no rounding noise. JSON has no spelling for NaN or infinity, so encoding
// them throws.
TEST(Json, DatesAreWrittenInTheirShortestFormWithoutTrailingZero) {
    using platform::foundation::Date;
    EXPECT_EQ(serialize(encodeDate(Date(788918400))), "788918400");
    EXPECT_EQ(serialize(encodeDate(Date(-3))), "-3");
    EXPECT_EQ(serialize(encodeDate(Date(0.5))), "0.5");
    EXPECT_EQ(serialize(encodeDate(Date(788918400.123))), "788918400.123");
    EXPECT_EQ(serialize(encodeDate(Date(1e16))), "1e+16");
    EXPECT_THROW(encodeDate(Date(std::nan(""))), EncodingError);
    EXPECT_THROW(encodeDate(Date(INFINITY)), EncodingError);
}

// A surrogate pair joins into one code point: d83c and dfb5 give U+1F3B5, four bytes in UTF-8.
// Half a pair is refused, whether escaped or encoded directly as ED A0 80. Some literals are split
// before an e, which would otherwise count as another digit of the hex escape.
TEST(Json, ReadsStringsStrictly) {
    const struct {
        std::string text;
        std::optional<std::string> value;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83c\udfb5")", "\xF0\x9F\x8E\xB5"},
        {"\"Gr\xC3\xBC\xC3\x9F"
         "e\"",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"\xEF\xBB\xBF\"bom\"", "bom"},
        {R"("\ud83c")", std::nullopt},
        {R"("\udfb5")", std::nullopt},
        {R"("\ud83c\u0041")", std::nullopt},
        {R"("\x")", std::nullopt},
        {R"("\u12G4")", std::nullopt},
        {"\"tab\there\"", std::nullopt},
        {"\"\xC3\"", std::nullopt},
        {"\"\xED\xA0\x80\"", std::nullopt},
        {"\"open", std::nullopt},
    };
    for (const auto& c : cases) {
        // Stays empty when parsing or decoding throws, which is what the rows without a value
        // expect.
        std::optional<std::string> read;
        try {
            read = Decoder(parse(c.text)).string();
        } catch (const DecodingError&) {
        }
        EXPECT_EQ(read, c.value) << c.text;
    }
}

// Too small and too large differ: 1e-400 becomes 0, while 1e400 is refused instead of becoming
// infinity. The comparison does not tell -0 from 0, as the two are equal as doubles.
TEST(Json, ReadsNumbersAsTheGrammarAllows) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"12.5", 12.5},
        {"1E3", 1000},
        {"1e+3", 1000},
        {"2e-3", 0.002},
        {"1e-400", 0},
        {"18446744073709551615", 18446744073709551615.0},
        {"1e400", std::nullopt},
        {"01", std::nullopt},
        {"-", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"+1", std::nullopt},
        {"1e", std::nullopt},
        {"0x10", std::nullopt},
        {"Infinity", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<double> read;
        try {
            read = Decoder(parse(c.text)).number();
        } catch (const DecodingError&) {
        }
        EXPECT_EQ(read, c.value) << c.text;
    }
}

// Damaged documents of every kind are refused or read, never a crash (run under the sanitizers).
TEST(Json, SurvivesDamagedDocuments) {
    const std::string valid = R"({"a":[1,2.5,-3e2,"x\u00e9",{"b":null,"c":true,"d":false}],"e":"\ud83c\udfb5"})";
    // The fixed seed yields the same damaged texts on each run, so a failure can be repeated.
    std::mt19937 random(20261213);
    for (int round = 0; round < 20000; ++round) {
        // A vector has no terminating zero, and the text is passed with its length, so the parser
        // must stop by the length alone.
        std::vector<char> text(valid.begin(), valid.end());
        const int edits = 1 + static_cast<int>(random() % 4);
        // Erasing can leave the text empty, and the modulo by its size below would then divide by
        // zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const auto at = text.begin() + static_cast<std::ptrdiff_t>(random() % text.size());
            switch (random() % 3) {
            case 0: *at = static_cast<char>(random() % 256); break;
            // Removes one to three bytes, cut off at the end of the text.
            case 1: text.erase(at, at + std::min<std::ptrdiff_t>(1 + random() % 3, text.end() - at)); break;
            // Inserts one of ten characters that carry meaning in JSON, which upsets the structure
            // more often than a random byte would.
            default: text.insert(at, "{}[]\",:\\u0"[random() % 10]); break;
            }
        }
        try {
            const Json j = parse(std::string_view(text.data(), text.size()));
            (void)describe(j);
        } catch (const DecodingError&) {
        }
    }
}

namespace {

// What parseHandingOut makes of a text with the member "p": the document and the elements handed
// out, each as written, or where it failed and why; through the fast reader in windows of
// `window` bytes, or (without a window) through this reader alone.
std::string readOut(const std::string& text, std::optional<std::size_t> window) {
    // SIZE_MAX as the first value keeps the fast reader out; 0 lets it take even texts as short as
    // these.
    const detail::ArrayReading reading = window ? detail::ArrayReading{0, *window} : detail::ArrayReading{SIZE_MAX, 0};
    std::string out;
    try {
        const Json document = detail::parseHandingOut(
            text, "p", [&](const Decoder& e) { out += serialize(e.toJson()) + "\n"; }, reading);
        return out + serialize(document);
    } catch (const DecodingError& e) {
        // Elements handed out before the failure stay in the result, so two runs are equal only if
        // they fail after the same element and with the same message.
        return out + "refused: " + e.what();
    }
}

} // namespace

// Where simdjson and this reader could differ, the fast reader reads as this one does.
TEST(Json, LargeArraysReadTheSameThroughTheFastReader) {
    // A well-formed neighbour for the elements under test, with nesting of its own, so that a
    // faulty element has good ones before and after it.
    const std::string filler = R"({"f":[1,{"g":"h"}],"i":-2})";
    const struct {
        std::string element;
        bool valid;
    } cases[] = {
        // A repeated member keeps its first value.
        {R"({"a":1,"a":2})", true},
        {R"({"a":{"b":1},"b":0,"a":[2]})", true},
        // Numbers: of each kind, at the 64-bit edges, -0, exponents, too small and too large.
        {R"({"n":[0,-0,-0.0,1E2,2.5e-3,1e+2,12.50]})", true},
        {R"({"n":[9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808]})", true},
        {R"({"n":18446744073709551616})", true},
        {R"({"n":-9223372036854775809})", true},
        {R"({"n":[1e-400,-1e-400,4.9e-324,2.2250738585072011e-308,1.7976931348623157e308]})", true},
        {R"({"n":1e400})", false},
        {R"({"n":01})", false},
        {R"({"n":1.})", false},
        {R"({"n":-})", false},
        // Strings: escapes, surrogates paired or not, UTF-8 well-formed or not.
        {R"({"s":"\"\\\/\b\f\n\r\t\u0000\u00e9\ud83c\udfb5"})", true},
        {"{\"s\":\"Gr\xC3\xBC\xC3\x9F\xEF\xBB\xBF\"}", true},
        {R"({"s":"\ud83c"})", false},
        {R"({"s":"\udfb5"})", false},
        {R"({"s":"\ud83c\u0041"})", false},
        {R"({"s":"\x"})", false},
        {"{\"s\":\"\xC3\"}", false},
        {"{\"s\":\"\xED\xA0\x80\"}", false},
        {"{\"s\":\"tab\there\"}", false},
        // What looks like the end of an element, inside strings and nested arrays.
        {R"({"s":"},{\"a\":1},","t":"}]"})", true},
        {R"({"x":[{},{"y":[{},[]]}]})", true},
        // Nesting: 512 levels in all are allowed (the root object and the array are two).
        {nested(510), true},
        {nested(511), false},
        // Scalars, and what is no value.
        {"null", true},
        {R"("}, ")", true},
        {"tru", false},
        {"\xEF\xBB\xBF{}", false},
        {"{}x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The element twice among others, in an array with members before and after it.
        std::string text = R"({"a":1,"p":[)" + filler;
        // The array becomes filler, element, filler, element, filler. An empty element thus leaves
        // two commas in a row, which is invalid.
        for (int i = 0; i < 2; ++i) {
            text += ',';
            text += c.element;
            text += ',';
            text += filler;
        }
        text += R"(],"z":[{}]})";
        SCOPED_TRACE(c.element.substr(0, 80));
        const std::string expected = readOut(text, std::nullopt);
        // Comparing the readers alone would pass if both were wrong in the same way, so the plain
        // reader's verdict is first checked against the table.
        EXPECT_EQ(expected.find("refused:") == std::string::npos, c.valid) << expected;
        // A window of one byte is shorter than any element, and one of 1 << 20 holds the whole
        // text, so elements are met both cut by a window's end and complete.
        for (const std::size_t window : {1u, 16u, 256u, 1u << 20}) EXPECT_EQ(readOut(text, window), expected) << window;
    }
}

TEST(Json, WholeTextsReadTheSameThroughTheFastReader) {
    const std::string list = R"({"a":1},{"b":[{"c":2}]},{"d":"e"})";
    for (const std::string& text : std::vector<std::string>{
             "\xEF\xBB\xBF"
             R"({"p":[)" +
                 list + "]}",                                    // a byte order mark
             R"( {"q":0,"p":[)" + list + R"(],"p":[{"x":1}]} )", // a repeated array: the first counts
             R"({"p":[)" + list + "]} x",                        // text after the value
             R"({"p":[)" + list + "]",                           // not closed
             R"({"p":[)" + list + "}}", R"({"p":[)" + list + ",]}", R"({"p":[)" + list + "]]}", R"({"p":[]})", "",
             R"([{"p":[)" + list + "]}]", // no root object
         }) {
        SCOPED_TRACE(text);
        // No verdict is listed here: whether the text is read or refused, both readers must give
        // the same elements, document and message.
        const std::string expected = readOut(text, std::nullopt);
        for (const std::size_t window : {1u, 16u, 1u << 20}) EXPECT_EQ(readOut(text, window), expected) << window;
    }
}

// The decoder reads a value the fast reader handed out as it reads one of a document: the same
// values, the same failures with the same coding paths.
TEST(Json, DecodersOfBothReadersAgree) {
    // The members are chosen so that each accessor meets values that fit and values that do not: u
    // is beyond the signed 64-bit range, w is integral but written with a fraction, a mixes
    // numbers and arrays, and o repeats a member.
    const std::string element =
        R"({"i":-7,"u":18446744073709551615,"d":2.5,"w":3.0,"b":true,"n":null,)"
        R"("s":"x","id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeee1","a":[1,[2,{"k":"v"}]],"o":{"a":1,"a":2}})";
    const std::string text = R"({"p":[)" + element + "]}";
    const auto probe = [](const Decoder& e) {
        std::string out;
        // Each read catches its own failure and records the message, so one refusal does not hide
        // the reads after it.
        const auto attempt = [&](const std::function<std::string()>& read) {
            try {
                out += read() + "\n";
            } catch (const DecodingError& error) {
                out += std::string("failed ") + error.what() + "\n";
            }
        };
        // Every accessor is tried on every member, whatever its type. Most of these reads are
        // meant to fail, and their messages, coding paths included, are part of the comparison.
        for (const auto& entry : e.members()) {
            const std::string& key = entry.first;
            const Decoder& member = entry.second;
            attempt([&] { return std::to_string(member.int64()); });
            attempt([&] { return std::to_string(member.number()); });
            attempt([&] { return member.boolean() ? "true" : "false"; });
            attempt([&] { return member.string(); });
            attempt([&] { return member.uuid().uuidString(); });
            attempt([&] { return member.codingPath(); });
            // The path reached by looking a member up by name, beside the one from listing the
            // members above.
            attempt([&] { return e.member(key).codingPath(); });
            attempt([&] { return std::to_string(member.elements().size()); });
            attempt([&] { return std::to_string(member.members().size()); });
            attempt([&] { return std::to_string(member.as<std::vector<std::int64_t>>().size()); });
        }
        // Follows a into its second item, [2,{"k":"v"}], and that one's second item, the object,
        // so the path ends in a[1][1].k.
        attempt([&] { return e.member("a").elements()[1].elements()[1].member("k").codingPath(); });
        attempt([&] { return e.member("a").elements()[1].elements()[0].string(); });
        attempt([&] { return e.member("missing").codingPath(); });
        attempt([&] { return e.member("n").codingPath(); });
        attempt([&] {
            // The repeated member must give its first value, so the recorded line ends in 1, not
            // 2.
            return e.member("o").member("a").codingPath() + std::to_string(e.member("o").decode<std::int64_t>("a"));
        });
        return out;
    };
    std::string slow, fast;
    // The probing happens inside the callback and only its text is kept, so nothing depends on a
    // Decoder outliving the call.
    detail::parseHandingOut(text, "p", [&](const Decoder& e) { slow = probe(e); }, {SIZE_MAX, 0});
    detail::parseHandingOut(text, "p", [&](const Decoder& e) { fast = probe(e); }, {0, 16});
    EXPECT_EQ(fast, slow);
    // Two empty strings would be equal too; this shows that the callback ran and reached the
    // deepest path.
    EXPECT_NE(slow.find("a[1][1].k"), std::string::npos) << slow;
}
