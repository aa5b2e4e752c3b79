// The long-running programs' command lines: a JSON object of one member, or the core's error,
// which each front words as it words every other.

#include <gtest/gtest.h>

#include "platform/cli/CommandLine.h"
#include "platform/foundation/Json.h"

using platform::cli::parseJsonCommand;
using platform::foundation::Error;

TEST(JsonCommand, OneMemberIsTheCommandAndABlankLineNone) {
    EXPECT_FALSE(parseJsonCommand(" \t\r", "tap, quit"));
    const auto command = parseJsonCommand(R"({"tap": {"at": [1, 2]}})", "tap, quit");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->first, "tap");
    EXPECT_EQ(command->second["at"][1], 2);
}

TEST(JsonCommand, AnythingElseIsAnInvalidValueOfNoField) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"not json", "not a JSON command: the data is not valid JSON: unexpected character (line 1, column 1)"},
        {"[1]", "a command is an object with one of tap, quit"},
        {R"("tap")", "a command is an object with one of tap, quit"},
        {"{}", "a command is an object with one of tap, quit"},
        {R"({"tap": 1, "quit": true})", "a command is an object with one of tap, quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            (void)parseJsonCommand(c.line, "tap, quit");
            ADD_FAILURE() << "read as a command";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::invalidValue);
            EXPECT_EQ(e.field(), "");
            EXPECT_EQ(e.message(), c.message);
            // Without a field, what the app's run prints is the message alone.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
