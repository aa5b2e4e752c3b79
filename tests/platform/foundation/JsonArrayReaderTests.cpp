// The fast array reader on its own: which elements it hands out, and where it stops and leaves
// the rest of the text to the platform's reader.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/JsonArrayReader.h"

using namespace platform::json;

namespace {

struct Read {
    std::vector<std::string> handed;
    std::size_t read = 0;
    bool ended = false;
};

Read readArray(std::string_view text, std::size_t window) {
    const auto reader = loadJsonArrayReader();
    Read result;
    const auto progress = reader->read(
        text, window, [&](const JsonNode& node) { result.handed.push_back(serialize(Decoder(node).toJson())); });
    result.read = progress.read;
    result.ended = progress.ended;
    return result;
}

std::string nestedArrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

TEST(JsonArrayReader, LoadsFromTheModulesFolder) {
    try {
        EXPECT_TRUE(loadJsonArrayReader());
    } catch (const platform::foundation::Error& e) {
        FAIL() << e.what();
    }
}

TEST(JsonArrayReader, HandsOutWholeElementsWhereverAWindowEnds) {
    const std::string longName(3000, 'n');
    const struct {
        std::string elements; // between the array's brackets
        std::vector<std::string> handed;
    } cases[] = {
        {R"({"a":1},{"b":[2]})", {R"({"a":1})", R"({"b":[2]})"}},
        // Ends of elements inside strings, and inside nested arrays.
        {R"({"s":"},{"},{"t":"}]"},{"u":"\"},"})", {R"({"s":"},{"})", R"({"t":"}]"})", R"({"u":"\"},"})"}},
        {R"({"x":[{},{"y":[{}]}]} , {"z":1} )", {R"({"x":[{},{"y":[{}]}]})", R"({"z":1})"}},
        // An element longer than a window.
        {R"({"name":")" + longName + R"("},{"b":1})", {R"({"name":")" + longName + R"("})", R"({"b":1})"}},
        // Arrays as elements; a repeated member as the text has it, its first value counting.
        {R"([1,{"a":2}],{"a":1,"a":2})", {R"([1,{"a":2}])", R"({"a":1})"}},
        // Nested to the platform's limit: 512 levels with the root object and the array.
        {nestedArrays(510), {nestedArrays(510)}},
    };
    for (const auto& c : cases) {
        for (const std::size_t window : {1u, 7u, 64u, 1u << 20}) {
            SCOPED_TRACE(c.elements.substr(0, 60) + " in windows of " + std::to_string(window));
            const auto read = readArray(c.elements + R"(],"z":[{"a":1}]})", window);
            EXPECT_EQ(read.handed, c.handed);
            EXPECT_TRUE(read.ended);
            EXPECT_EQ(read.read, c.elements.size());
        }
    }
}

TEST(JsonArrayReader, StopsBeforeWhatItCannotVouchFor) {
    // What it hands out is a run of the elements that read; it stops where the caller's reader is
    // to go on (before an element, or at what follows a comma), at the latest before the first
    // element simdjson does not read.
    const struct {
        std::string text;
        std::vector<std::string> reads; // the elements before it
    } cases[] = {
        {R"({"a":1},{"b":tru},{"c":3}])", {R"({"a":1})"}},
        // simdjson reads no integer beyond 64 bits; the platform reader makes it a double.
        {R"({"a":1},{"n":18446744073709551616},{"c":3}])", {R"({"a":1})"}},
        {R"({"a":1},{"n":-9223372036854775809}])", {R"({"a":1})"}},
        {R"({"a":1},{"b":"\ud800"}])", {R"({"a":1})"}},
        {"{\"a\":1},{\"b\":\"\xC3\"}]", {R"({"a":1})"}},
        // Nested beyond the limit.
        {"{}," + nestedArrays(511) + "]", {"{}"}},
        // Elements that do not end in a bracket are the platform reader's.
        {"1,2,3]", {}},
        // A trailing comma, and a text that ends within the array.
        {R"({"a":1},])", {R"({"a":1})"}},
        {R"({"a":1},{"b":2})", {R"({"a":1})"}},
    };
    for (const auto& c : cases) {
        for (const std::size_t window : {1u, 16u, 1u << 20}) {
            SCOPED_TRACE(c.text.substr(0, 60) + " in windows of " + std::to_string(window));
            const auto read = readArray(c.text, window);
            EXPECT_FALSE(read.ended);
            ASSERT_LE(read.handed.size(), c.reads.size());
            std::size_t next = 0;
            for (std::size_t i = 0; i < read.handed.size(); ++i) {
                EXPECT_EQ(read.handed[i], c.reads[i]);
                next += c.reads[i].size() + 1;
            }
            EXPECT_EQ(read.read, next);
        }
    }
    // Where only its last elements do not read, a window hands out those before them.
    EXPECT_EQ(readArray(R"({"a":1},{"b":2},{"c":tru}])", 1u << 20).handed.size(), 2u);
}
