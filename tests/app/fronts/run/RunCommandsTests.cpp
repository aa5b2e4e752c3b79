// `run`'s JSON command lines as the front reads them, before anything reaches the session: each bad
// line is refused with the command at fault as its field, as the host's run front says it.

#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/fronts/run/RunCommands.h"

using platform::json::Json;

namespace {

// The answer a line gets: absent when it reads as a command.
std::optional<Json> refusal(const std::string& line, bool virtualClock = true) {
    try {
        (void)app::readRunCommand(line, virtualClock);
    } catch (const platform::foundation::Error& e) {
        return app::errorLine(e);
    }
    return std::nullopt;
}

} // namespace

TEST(RunCommands, ABadCommandIsRefusedWithItsField) {
    struct Case {
        const char* line;
        bool virtualClock;
        const char* answer;
    };
    const std::vector<Case> cases{
        {R"({"bpm":"fast"})", true, R"({"error":"must be an integer of at most 64 bits","field":"bpm"})"},
        {R"({"bpm":9223372036854775808})", true, R"({"error":"must be an integer of at most 64 bits","field":"bpm"})"},
        {R"({"bpm":1.5})", true, R"({"error":"must be an integer of at most 64 bits","field":"bpm"})"},
        {R"({"preset":"x"})", true, R"({"error":"must be a preset's UUID","field":"preset"})"},
        {R"({"preset":7})", true, R"({"error":"must be a preset's UUID","field":"preset"})"},
        {R"({"open":5})", true, R"({"error":"must be a URL","field":"open"})"},
        {R"({"advance":-1})", true, R"({"error":"seconds must be 0...31622400","field":"advance"})"},
        {R"({"advance":"x"})", true, R"({"error":"seconds must be 0...31622400","field":"advance"})"},
        {R"({"advance":31622401})", true, R"({"error":"seconds must be 0...31622400","field":"advance"})"},
        // Not the value's fault: no field.
        {R"({"advance":1})", false, R"json({"error":"advance needs the virtual clock (run --virtual)"})json"},
        {R"({"nope":1})", true, R"({"error":"unknown command \"nope\""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto answer = refusal(c.line, c.virtualClock);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, Json::parse(c.answer));
    }
}

TEST(RunCommands, AGoodLineReadsAsItsCommand) {
    EXPECT_FALSE(app::readRunCommand("  \t", true)) << "a blank line is no command";
    const auto tempo = app::readRunCommand(R"({"bpm":-9223372036854775808})", true);
    ASSERT_TRUE(tempo && std::holds_alternative<app::command::SetTempo>(*tempo));
    EXPECT_EQ(std::get<app::command::SetTempo>(*tempo).bpm, std::numeric_limits<std::int64_t>::min());
    const auto preset = app::readRunCommand(R"({"preset":"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa2"})", true);
    ASSERT_TRUE(preset && std::holds_alternative<app::command::PlayPreset>(*preset));
    EXPECT_EQ(std::get<app::command::PlayPreset>(*preset).id.uuidString(), "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2");
    // The seconds are said back as they were written.
    for (const char* seconds : {"65", "65.0"}) {
        const auto advance = app::readRunCommand(std::string(R"({"advance":)") + seconds + "}", true);
        ASSERT_TRUE(advance && std::holds_alternative<app::command::Advance>(*advance));
        EXPECT_EQ(std::get<app::command::Advance>(*advance).seconds, 65);
        EXPECT_EQ(std::get<app::command::Advance>(*advance).written.dump(), seconds);
    }
}
