/*
 * Reads and writes the values that the app and the widgets share through one defaults suite, and
 * converts them to and from their stored forms. The snapshot and the practice statistics are JSON
 * bytes, time stamps are plain numbers, and the pending action is JSON with its subplace under a
 * second key. Snapshots and statistics that do not decode are treated like missing ones, so
 * callers cannot tell the two apart. Static functions convert without touching the suite, and the
 * member functions add the access to it. Long data takes shorter paths: presets are decoded one at
 * a time, and statistics are first tried with a small reader of their own.
 */
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Json.h"

namespace metronome {

using platform::store::Data;
using platform::store::Value;
using platform::store::ValueType;

// Turns an encoding failure into an absent result, which writeSnapshot passes on as false.
std::optional<Data> MetronomeWidgetStore::encodeSnapshot(const MetronomeWidgetSnapshot& snapshot) {
    try {
        const platform::json::Json json = snapshot;
        return platform::foundation::dataFromString(platform::json::serialize(json));
    } catch (const platform::json::EncodingError&) {
        return std::nullopt;
    }
}

std::optional<MetronomeWidgetSnapshot> MetronomeWidgetStore::decodeSnapshot(const Data& data) {
    // As the widgets read it, every preset kept: thousands of presets are never a document first.
    return decodeSnapshot(std::span<const std::uint8_t>(data), std::numeric_limits<std::size_t>::max());
}

// The parser hands over the elements of "presets" one by one, and the rest of the document fills
// the other fields. Elements past the limit are still decoded before they are dropped, so a
// malformed fifth preset fails the whole read even when three are kept. The total count is not
// adjusted here.
std::optional<MetronomeWidgetSnapshot> MetronomeWidgetStore::decodeSnapshot(std::span<const std::uint8_t> data,
                                                                            std::size_t keptPresets) {
    using platform::json::Json;
    try {
        std::vector<MetronomeWidgetSnapshot::PresetItem> kept;
        const Json root = platform::json::parseHandingOut(
            platform::foundation::stringView(data), "presets", [&](const platform::json::Decoder& element) {
                auto preset = element.as<MetronomeWidgetSnapshot::PresetItem>();
                if (kept.size() < keptPresets) kept.push_back(std::move(preset));
            });
        auto snapshot = platform::json::Decoder(root).as<MetronomeWidgetSnapshot>();
        // Set after the decode, since the presets went to the callback and the decoded snapshot
        // has to receive them here.
        snapshot.presets = std::move(kept);
        return snapshot;
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

std::optional<MetronomeWidgetSnapshot> MetronomeWidgetStore::readSnapshot() const {
    const auto data = suite_.data(StoreKeys::snapshot);
    if (!data) return std::nullopt;
    return decodeSnapshot(*data);
}

std::optional<MetronomeWidgetSnapshot> MetronomeWidgetStore::readSnapshot(std::size_t keptPresets) const {
    // Decoded where the store holds it: thousands of presets are never copied.
    std::optional<MetronomeWidgetSnapshot> snapshot;
    // The span is used within the callback alone; what outlives it is the decoded snapshot.
    const bool stored = suite_.readData(
        StoreKeys::snapshot, [&](std::span<const std::uint8_t> data) { snapshot = decodeSnapshot(data, keptPresets); });
    return stored ? snapshot : std::nullopt;
}

bool MetronomeWidgetStore::writeSnapshot(const MetronomeWidgetSnapshot& snapshot) const {
    auto data = encodeSnapshot(snapshot);
    // The short circuit skips the write when encoding failed, so the previous snapshot stays in
    // place.
    return data && suite_.set(StoreKeys::snapshot, Value(std::move(*data)));
}

namespace {

// The statistics as the app writes them, read without building a JSON document: an object of
// plain keys and plain integers. Absent for anything else (escapes, other numbers, a repeated
// day, bytes outside ASCII), which the full reader then judges.
std::optional<PracticeStats> decodePlainStats(const Data& data) {
    if (data.size() > platform::json::maxTextSize) return std::nullopt; // the full reader refuses it too
    const auto* p = data.data();
    const auto* end = p + data.size();
    const auto skipSpace = [&] {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    };
    PracticeStats stats;
    skipSpace();
    // The test for the end comes before the byte is read, which also covers empty data.
    if (p == end || *p++ != '{') return std::nullopt;
    skipSpace();
    // An empty object is a valid result with no days, unlike an absent one.
    if (p != end && *p == '}') {
        ++p;
    } else {
        // Each pass reads one member and its separator. For {"2025-06-02":3600,"2025-06-03":60}
        // the first pass stores 3600 and goes on after the comma, the second stores 60 and leaves
        // at the brace. A comma right before the brace fails, as the next pass requires a quote.
        for (;;) {
            skipSpace();
            if (p == end || *p++ != '"') return std::nullopt;
            const auto* keyStart = p;
            while (p != end && *p != '"') {
                if (*p < 0x20 || *p >= 0x80 || *p == '\\') return std::nullopt;
                ++p;
            }
            if (p == end) return std::nullopt;
            const std::string_view key(reinterpret_cast<const char*>(keyStart), static_cast<std::size_t>(p - keyStart));
            ++p;
            skipSpace();
            if (p == end || *p++ != ':') return std::nullopt;
            skipSpace();
            // A minus with no digits after it is turned away below, where the digit count is zero.
            const bool negative = p != end && *p == '-';
            if (negative) ++p;
            const auto* digits = p;
            std::int64_t value = 0;
            // At most 18 digits are added up, so the sum never overflows; more go to the full reader.
            while (p != end && *p >= '0' && *p <= '9') {
                if (p - digits < 18) value = value * 10 + (*p - '0');
                ++p;
            }
            const auto count = p - digits;
            // No leading zeros, at most 18 digits (no overflow), nothing after the digits but a separator.
            if (count == 0 || count > 18 || (count > 1 && *digits == '0')) return std::nullopt;
            // In 12.5 or 1e3 the digits before the point or exponent look like a complete integer,
            // so the next byte has to be checked before the value is stored.
            if (p != end && (*p == '.' || *p == 'e' || *p == 'E')) return std::nullopt;
            const auto before = stats.size();
            // The hint makes insertion cheap when the days come in ascending order, and other
            // orders still work. A day already present leaves the size as it was, which is how a
            // repetition is noticed.
            stats.emplace_hint(stats.end(), key, negative ? -value : value);
            if (stats.size() == before) return std::nullopt;
            skipSpace();
            if (p == end) return std::nullopt;
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p++ != '}') return std::nullopt;
            break;
        }
    }
    skipSpace();
    // Anything but white space after the closing brace rejects the text.
    if (p != end) return std::nullopt;
    return stats;
}

} // namespace

// An absent result from the plain reader is no verdict; it sends the data on to the full parser.
// There a root that is no object, or one value that does not read as an integer, discards all the
// days, so no partial statistics are returned.
std::optional<PracticeStats> MetronomeWidgetStore::decodePracticeStats(const Data& data) {
    if (auto plain = decodePlainStats(data)) return plain;
    try {
        const auto root = platform::json::parse(data);
        if (!root.is_object()) return std::nullopt;
        PracticeStats stats;
        // Stored in order of days, so each day goes at the end.
        for (const auto& [day, seconds] : root.items()) {
            stats.emplace_hint(stats.end(), day, platform::json::Decoder(seconds, root).int64());
        }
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

// Plain keys with values of up to 18 digits come out in the form decodePlainStats accepts, so they
// can be read back without building a document.
Data MetronomeWidgetStore::encodePracticeStats(const PracticeStats& stats) {
    // Written out directly: the map is already in order, and building an ordered JSON object
    // would search its keys for every day.
    std::string text = "{";
    // An estimate, not a limit: a ten-character day with 3600 seconds takes 18 bytes, counting
    // quotes, colon and comma.
    text.reserve(stats.size() * 20 + 2);
    for (const auto& [day, seconds] : stats) {
        // A length above 1 means that a member already follows the opening brace.
        if (text.size() > 1) text += ',';
        // A day key as the app writes it needs no escaping; anything else goes through the writer.
        const bool plain = std::all_of(day.begin(), day.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f && c != '"' &&
                   c != '\\';
        });
        if (plain) {
            text += '"';
            text += day;
            text += '"';
        } else {
            text += platform::json::serialize(platform::json::Json(day));
        }
        text += ':';
        text += std::to_string(seconds);
    }
    text += '}';
    return platform::foundation::dataFromString(text);
}

std::optional<Date> MetronomeWidgetStore::readTimeStamp(std::string_view key) const {
    return timeStampOf(suite_.object(key));
}

// Accepts integers and reals as seconds since 1970; a value of another stored type counts as
// absent.
std::optional<Date> MetronomeWidgetStore::timeStampOf(const std::optional<platform::store::Value>& value) {
    if (!value) return std::nullopt;
    double unixSeconds = 0;
    switch (platform::store::typeOf(*value)) {
    case ValueType::integer: unixSeconds = static_cast<double>(std::get<std::int64_t>(*value)); break;
    case ValueType::real: unixSeconds = std::get<double>(*value); break;
    default: return std::nullopt;
    }
    // Infinity and not-a-number are legal doubles but name no moment, so they are stopped before a
    // date is made of them.
    if (!std::isfinite(unixSeconds)) return std::nullopt;
    return Date::fromUnix(unixSeconds);
}

bool MetronomeWidgetStore::readOnboardingFlag() const {
    return suite_.boolean(StoreKeys::onboardingCompleted);
}

// An empty subplace counts as none. The key is then removed, as a value left by an earlier tempo
// change would otherwise be taken for this one's.
bool MetronomeWidgetStore::recordTempoSubplace(const std::optional<std::string>& subplace) const {
    if (subplace && !subplace->empty()) return suite_.set(StoreKeys::bpmSubplace, Value(*subplace));
    return suite_.remove(StoreKeys::bpmSubplace);
}

// Replaces the action and its subplace in one transaction, so a new action is not paired with the
// subplace of the one before. Without an action both keys go, even if a subplace is passed.
bool MetronomeWidgetStore::recordPendingAction(const std::optional<MetronomeWidgetPendingAction>& action,
                                               const std::optional<std::string>& subplace) const {
    // Encoded ahead of the transaction, so neither key has been changed if the encoding throws.
    std::optional<Data> encoded;
    if (action)
        encoded = platform::foundation::dataFromString(platform::json::serialize(platform::json::Json(*action)));
    return suite_.transaction([&](platform::store::UserDefaults::Transaction& t) {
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
