// The intents the host hands the app on the session bus, as the run front reads them: what it takes,
// and how a request it cannot take is refused (the bus answer says `what()`).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/fronts/run/IntentRequest.h"

namespace {

constexpr double steadyNow = 1000;

} // namespace

TEST(IntentRequest, ARequestReadsWhole) {
    const auto request = app::readIntentRequest(
        R"({"intent":"TogglePlaybackMetronomeWidgetIntent","parameters":{"subplace":"s"},"store":"/tmp/g",)"
        R"("activities":"/tmp/a","answerBy":1000.5})",
        steadyNow);
    EXPECT_FALSE(request.late);
    EXPECT_EQ(request.type, "TogglePlaybackMetronomeWidgetIntent");
    EXPECT_EQ(request.parameters["subplace"], "s");
    EXPECT_EQ(request.store, std::filesystem::path("/tmp/g"));
    EXPECT_EQ(request.activities, std::filesystem::path("/tmp/a"));

    // As older hosts send it: the type alone.
    const auto bare = app::readIntentRequest("StopMetronomeWidgetIntent", steadyNow);
    EXPECT_EQ(bare.type, "StopMetronomeWidgetIntent");
    EXPECT_FALSE(bare.store);
}

TEST(IntentRequest, ARequestTakenUpLateIsReadNoFurther) {
    // Its folder would be refused, but it is not looked at: the host stopped waiting.
    const auto request = app::readIntentRequest(
        R"({"intent":"StopMetronomeWidgetIntent","answerBy":999,"store":"relative"})", steadyNow);
    EXPECT_TRUE(request.late);
}

TEST(IntentRequest, ARequestThatDoesNotReadIsRefusedNamingItsMember) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({})", "the request names no intent"},
        {R"({"parameters":{}})", "the request names no intent"},
        {R"({"intent":7})", "the request names no intent"},
        {R"({"intent":"X","answerBy":"soon"})", "answerBy: must be a number"},
        {R"({"intent":"X","store":5})", "store: must be a path"},
        {R"({"intent":"X","store":"group"})", "store: must be an absolute path"},
        {R"({"intent":"X","activities":"state"})", "activities: must be an absolute path"},
    };
    for (const auto& [argument, refusal] : cases) {
        SCOPED_TRACE(argument);
        try {
            (void)app::readIntentRequest(argument, steadyNow);
            ADD_FAILURE() << "taken";
        } catch (const platform::foundation::Error& e) {
            EXPECT_STREQ(e.what(), refusal);
        }
    }
    EXPECT_THROW((void)app::readIntentRequest("{nope", steadyNow), platform::foundation::Error);
}
