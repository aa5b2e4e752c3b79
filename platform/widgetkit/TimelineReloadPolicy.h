#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/JsonFwd.h"

namespace platform::widgetkit {

// When the host asks a provider for its next timeline.
class TimelineReloadPolicy {
public:
    enum class Kind { after, atEnd, never };

    // A new timeline is requested at or after `date`.
    static TimelineReloadPolicy after(foundation::Date date) { return {Kind::after, date}; }
    // A new timeline is requested after the last entry's date.
    static TimelineReloadPolicy atEnd() { return {Kind::atEnd, std::nullopt}; }
    // Only a reload request of the kind brings a new timeline.
    static TimelineReloadPolicy never() { return {Kind::never, std::nullopt}; }

    Kind kind() const { return kind_; }
    // The date of an `after` policy.
    std::optional<foundation::Date> date() const { return date_; }

    bool operator==(const TimelineReloadPolicy&) const = default;

private:
    TimelineReloadPolicy(Kind kind, std::optional<foundation::Date> date) : kind_(kind), date_(date) {}
    Kind kind_;
    std::optional<foundation::Date> date_;
};

std::string_view name(TimelineReloadPolicy::Kind kind);

// {"type": "after" | "atEnd" | "never", "date" (ISO-8601, after only)}.
json::Json policyJson(const TimelineReloadPolicy& policy);

} // namespace platform::widgetkit
