/*
 * Turns a reload policy into its JSON form: policyJson takes the type's text from the one table
 * that name() reads, then adds the date if there is one.
 */
#include "platform/widgetkit/TimelineReloadPolicy.h"

#include "platform/foundation/EnumTable.h"
#include "platform/foundation/Json.h"

namespace platform::widgetkit {
namespace {

constexpr foundation::EnumTable policyKindNames{std::array{
    std::pair{TimelineReloadPolicy::Kind::after, std::string_view("after")},
    std::pair{TimelineReloadPolicy::Kind::atEnd, std::string_view("atEnd")},
    std::pair{TimelineReloadPolicy::Kind::never, std::string_view("never")},
}};

} // namespace

std::string_view name(TimelineReloadPolicy::Kind kind) {
    return policyKindNames.name(kind);
}

json::Json policyJson(const TimelineReloadPolicy& policy) {
    json::Json out = json::Json::object();
    out["type"] = std::string(name(policy.kind()));
    // atEnd() and never() hold no date, so their objects have "type" alone and no null "date".
    if (auto date = policy.date()) out["date"] = date->isoString();
    return out;
}

} // namespace platform::widgetkit
