#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/EnumTable.h"
#include "platform/foundation/Error.h"
#include "platform/widgetkit/TimelineReloadPolicy.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace platform::widgetkit {

// An entry is shown from its date on.
template <class E>
concept TimelineEntry = requires(const E& entry) {
    { entry.date } -> std::convertible_to<foundation::Date>;
};

template <TimelineEntry Entry>
struct Timeline {
    std::vector<Entry> entries;
    TimelineReloadPolicy policy = TimelineReloadPolicy::never();
};

// What the host tells a provider about the request.
struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemSmall;
    // The request is for the widget gallery rather than a placed widget.
    bool isPreview = false;
};

// The shape of a timeline provider. `getSnapshot` and `getTimeline` call their completion
// exactly once; the host checks that.
template <class P>
concept TimelineProvider = TimelineEntry<typename P::Entry> &&
    requires(const P& provider, const TimelineProviderContext& context,
             std::function<void(typename P::Entry)> snapshotCompletion,
             std::function<void(Timeline<typename P::Entry>)> timelineCompletion) {
    { provider.placeholder(context) } -> std::same_as<typename P::Entry>;
    provider.getSnapshot(context, snapshotCompletion);
    provider.getTimeline(context, timelineCompletion);
};

// The three requests a host makes.
enum class TimelineRequest { timeline, snapshot, placeholder };

inline constexpr foundation::EnumTable timelineRequestNames{std::array{
    std::pair{TimelineRequest::timeline, std::string_view("timeline")},
    std::pair{TimelineRequest::snapshot, std::string_view("snapshot")},
    std::pair{TimelineRequest::placeholder, std::string_view("placeholder")},
}};

// A provider that broke the completion contract.
class CompletionContractError : public foundation::Error {
public:
    explicit CompletionContractError(const std::string& message) : Error(Kind::failed, {}, message) {}
};

// Runs one request the way the host does. A placeholder or snapshot comes back as a one-entry
// timeline whose policy is `never`. Throws CompletionContractError when the provider calls its
// completion other than exactly once.
template <TimelineProvider P>
Timeline<typename P::Entry> request(const P& provider, TimelineRequest kind, const TimelineProviderContext& context) {
    using Entry = typename P::Entry;
    Timeline<Entry> result;
    int calls = 0;
    switch (kind) {
    case TimelineRequest::placeholder:
        result.entries.push_back(provider.placeholder(context));
        calls = 1;
        break;
    case TimelineRequest::snapshot:
        provider.getSnapshot(context, [&](Entry entry) {
            if (++calls == 1) result.entries.push_back(std::move(entry));
        });
        break;
    case TimelineRequest::timeline:
        provider.getTimeline(context, [&](Timeline<Entry> timeline) {
            if (++calls == 1) result = std::move(timeline);
        });
        break;
    }
    if (calls != 1) {
        throw CompletionContractError("the provider called its completion " + std::to_string(calls) +
                                      " times instead of once");
    }
    return result;
}

} // namespace platform::widgetkit
