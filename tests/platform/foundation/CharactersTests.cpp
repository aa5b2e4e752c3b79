#include <gtest/gtest.h>

#include "platform/foundation/Characters.h"

namespace {

using platform::foundation::perceivedCharacters;

// Characters as a person counts them, in the texts a cut label may leave.
TEST(Characters, ArePerceivedAsAPersonCountsThem) {
    const struct {
        const char* text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"Mon", 3},
        {"1 2", 2},                        // a space draws nothing
        {"e\u0301", 1},                    // a combining accent
        {"\u0ba4\u0bbf", 1},               // Tamil ti: a consonant and its vowel sign
        {"\u0ba4\u0bbf\u0b99\u0bcd.", 3},  // "திங்.": ti, ng with its virama, the dot
        {"\u0915\u094d\u0937", 2},         // Devanagari k, virama, ss
        {"\u05e9\u05c1", 1},               // Hebrew shin with its dot
        {"\U0001F469\u200D\U0001F4BB", 1}, // an emoji joined to another
        {"\u2764\uFE0F", 1},               // a variation selector
        {"a\u200Bb", 2},                   // a zero-width space draws nothing
        {"\xff", 1},                       // a broken sequence is one replacement
    };
    for (const auto& c : cases) EXPECT_EQ(perceivedCharacters(c.text), c.count) << c.text;
}

} // namespace
