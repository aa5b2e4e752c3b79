#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

#include <cmath>

#include "platform/foundation/Json.h"

namespace metronome {

using platform::store::Data;
using platform::store::Value;
using platform::store::ValueType;

std::optional<Data> MetronomeWidgetStore::encodeSnapshot(const MetronomeWidgetSnapshot& snapshot) {
    try {
        const platform::json::Json json = snapshot;
        return platform::foundation::dataFromString(platform::json::serialize(json));
    } catch (const platform::json::EncodingError&) {
        return std::nullopt;
    }
}

std::optional<MetronomeWidgetSnapshot> MetronomeWidgetStore::decodeSnapshot(const Data& data) {
    return platform::json::decodeIfValid<MetronomeWidgetSnapshot>(platform::foundation::stringView(data));
}

std::optional<MetronomeWidgetSnapshot> MetronomeWidgetStore::readSnapshot() const {
    const auto data = suite_.data(StoreKeys::snapshot);
    if (!data) return std::nullopt;
    return decodeSnapshot(*data);
}

void MetronomeWidgetStore::writeSnapshot(const MetronomeWidgetSnapshot& snapshot) const {
    if (auto data = encodeSnapshot(snapshot)) suite_.set(StoreKeys::snapshot, Value(std::move(*data)));
}

std::optional<PracticeStats> MetronomeWidgetStore::decodePracticeStats(const Data& data) {
    try {
        const auto root = platform::json::parse(data);
        PracticeStats stats;
        for (const auto& [day, seconds] : platform::json::Decoder(root).members()) stats.emplace(day, seconds.int64());
        return stats;
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

PracticeStats MetronomeWidgetStore::readPracticeStats() const {
    const auto data = suite_.data(StoreKeys::practiceStats);
    if (!data) return {};
    return decodePracticeStats(*data).value_or(PracticeStats{});
}

Data MetronomeWidgetStore::encodePracticeStats(const PracticeStats& stats) {
    // Written out directly: the map is already in order, and building an ordered JSON object
    // would search its keys for every day.
    std::string text = "{";
    for (const auto& [day, seconds] : stats) {
        if (text.size() > 1) text += ',';
        text += platform::json::serialize(platform::json::Json(day));
        text += ':';
        text += std::to_string(seconds);
    }
    text += '}';
    return platform::foundation::dataFromString(text);
}

std::optional<Date> MetronomeWidgetStore::readTimeStamp(std::string_view key) const {
    return timeStampOf(suite_.object(key));
}

std::optional<Date> MetronomeWidgetStore::timeStampOf(const std::optional<platform::store::Value>& value) {
    if (!value) return std::nullopt;
    double unixSeconds = 0;
    switch (platform::store::typeOf(*value)) {
    case ValueType::integer: unixSeconds = static_cast<double>(std::get<std::int64_t>(*value)); break;
    case ValueType::real: unixSeconds = std::get<double>(*value); break;
    default: return std::nullopt;
    }
    if (!std::isfinite(unixSeconds)) return std::nullopt;
    return Date::fromUnix(unixSeconds);
}

bool MetronomeWidgetStore::readOnboardingFlag() const {
    return suite_.boolean(StoreKeys::onboardingCompleted);
}

void MetronomeWidgetStore::recordTempoSubplace(const std::optional<std::string>& subplace) const {
    if (subplace && !subplace->empty()) {
        suite_.set(StoreKeys::bpmSubplace, Value(*subplace));
    } else {
        suite_.remove(StoreKeys::bpmSubplace);
    }
}

void MetronomeWidgetStore::recordPendingAction(const std::optional<MetronomeWidgetPendingAction>& action,
                                               const std::optional<std::string>& subplace) const {
    std::optional<Data> encoded;
    if (action)
        encoded = platform::foundation::dataFromString(platform::json::serialize(platform::json::Json(*action)));
    suite_.transaction([&](platform::store::UserDefaults::Transaction& t) {
        if (!encoded) {
            t.remove(StoreKeys::pendingAction);
            t.remove(StoreKeys::pendingActionSubplace);
            return;
        }
        t.set(StoreKeys::pendingAction, Value(*encoded));
        if (subplace && !subplace->empty()) {
            t.set(StoreKeys::pendingActionSubplace, Value(*subplace));
        } else {
            t.remove(StoreKeys::pendingActionSubplace);
        }
    });
}

} // namespace metronome
