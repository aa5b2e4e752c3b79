#include <gtest/gtest.h>

#include "platform/foundation/UUID.h"

using platform::foundation::UUID;

TEST(UUID, ParsesEitherCaseAndWritesUpperCase) {
    const auto lower = UUID::parse("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeee1");
    const auto upper = UUID::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1");
    ASSERT_TRUE(lower);
    ASSERT_TRUE(upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->uuidString(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1");
    EXPECT_EQ(std::hash<UUID>{}(*lower), std::hash<UUID>{}(*upper));
}

TEST(UUID, RefusesOtherShapes) {
    for (const char* text : {"", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE12",
                             "AAAAAAAAA-BBB-CCCC-DDDD-EEEEEEEEEEE1", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEG",
                             "{AAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE}", "AAAAAAAABBBBCCCCDDDDEEEEEEEEEEE1xxxx",
                             " AAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEE-1",
                             "AAAAAAAA-BBBB-CCCC-DDDD-\303\251EEEEEEEEEE"}) {
        EXPECT_FALSE(UUID::parse(text)) << text;
    }
}
