/*
 * Checks UTF-8 validation and Base64 encoding against tables of inputs and expected results.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bytes.h"

using namespace platform::foundation;

// Empty data counts as valid. The second literal is split before "e", which would otherwise be
// read as another digit of \x9F.
TEST(Bytes, RecognisesWellFormedUTF8) {
    const struct {
        Data bytes;
        bool valid;
    } cases[] = {
        {dataFromString("plain"), true},
        {dataFromString("Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x82\xAC \xF0\x9F\x8E\xB5"),
         true},
        {{0xFF}, false},
        {{0xC0, 0xAF}, false},             // overlong
        {{0xED, 0xA0, 0x80}, false},       // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false}, // above U+10FFFF
        {{0xE2, 0x82}, false},             // cut short
        {{}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUTF8(c.bytes), c.valid);
}

TEST(Bytes, Base64MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
    };
    // Three bytes become four characters: "foo" needs no padding, "fo" one "=", "f" two.
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(base64Encoded(dataFromString(plain)), encoded);
}
