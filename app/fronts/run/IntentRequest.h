#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace app {

// An intent the host hands the app on the session bus (`PerformIntent`): {"intent", "parameters",
// "store", "activities", "answerBy"}, or, as older hosts send it, only the intent's type.
struct IntentRequest {
    std::string type;
    platform::json::Json parameters = platform::json::Json::object();
    // Absolute folders: the store the intent ran on, and where the host keeps the activities.
    std::optional<std::filesystem::path> store, activities;
    // Taken up after its "answerBy" (seconds of the machine's monotonic clock): the host has told
    // its user that the app did not answer, so it is read no further and is not to be performed.
    bool late = false;
};

// Reads a request taken up at `steadyNow` on the monotonic clock. Throws
// platform::foundation::Error, its field the member at fault, for one that does not read.
IntentRequest readIntentRequest(const std::string& argument, double steadyNow);

} // namespace app
