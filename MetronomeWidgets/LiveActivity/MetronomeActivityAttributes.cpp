/*
 * Moves the activity's data to and from JSON, derives the state drawn once an activity is stale,
 * and hashes content states. The encoders and decoders share their key strings and the accent name
 * table, so a key changed on one side has to change on the other. The hash covers the fields that
 * equality compares, which keeps equal states on equal hashes.
 */
#include "MetronomeWidgets/LiveActivity/MetronomeActivityAttributes.h"

#include <cstring>

#include "platform/foundation/Json.h"

namespace metronome {

using platform::json::Decoder;
using platform::json::Json;

ContentState ContentState::staleAdjusted() const {
    if (!isPlaying) return *this;
    ContentState paused = *this;
    paused.isPlaying = false;
    // Without a start, dailyTotalTimer() produces a pause time from the frozen seconds, so
    // clearing the dates is what stops the count.
    paused.dailyTotalStart.reset();
    paused.dailyTotalEnd.reset();
    return paused;
}

void to_json(Json& json, const ContentState& state) {
    Json result = Json::object();
    result["bpm"] = state.bpm;
    result["isPlaying"] = state.isPlaying;
    result["timeSignatureTop"] = state.timeSignatureTop;
    result["timeSignatureBottom"] = state.timeSignatureBottom;
    Json accents = Json::array();
    // Accents travel by name, so reordering the enumerators does not change the JSON.
    for (const auto accent : state.accents) accents.push_back(std::string(liveActivityAccentNames.name(accent)));
    result["accents"] = std::move(accents);
    // An absent date leaves its key out altogether, and decodeIfPresent turns the missing key back
    // into an absent date.
    if (state.dailyTotalStart) result["dailyTotalStart"] = platform::json::encodeDate(*state.dailyTotalStart);
    if (state.dailyTotalEnd) result["dailyTotalEnd"] = platform::json::encodeDate(*state.dailyTotalEnd);
    result["dailyTotalFrozenSeconds"] = state.dailyTotalFrozenSeconds;
    json = std::move(result);
}

void from_json(const Decoder& decoder, ContentState& state) {
    decoder.expectObject();
    state.bpm = decoder.decode<std::int64_t>("bpm");
    state.isPlaying = decoder.decode<bool>("isPlaying");
    state.timeSignatureTop = decoder.decode<std::int64_t>("timeSignatureTop");
    state.timeSignatureBottom = decoder.decode<std::int64_t>("timeSignatureBottom");
    // The target may already hold accents, and the loop below only appends.
    state.accents.clear();
    for (const auto& item : decoder.member("accents").elements()) {
        const std::string name = item.string();
        const auto accent = liveActivityAccentNames.parse(name);
        // The next line dereferences the optional, so this relies on fail() not returning.
        if (!accent) item.fail("\"" + name + "\" is not an accent (hardDownbeat, downbeat, beat or pause)");
        state.accents.push_back(*accent);
    }
    state.dailyTotalStart = decoder.decodeIfPresent<Date>("dailyTotalStart");
    state.dailyTotalEnd = decoder.decodeIfPresent<Date>("dailyTotalEnd");
    state.dailyTotalFrozenSeconds = decoder.decodeIfPresent<std::int64_t>("dailyTotalFrozenSeconds").value_or(0);
}

void to_json(Json& json, const MetronomeActivityAttributes& attributes) {
    json = Json::object({{"sessionID", attributes.sessionID}});
}

void from_json(const Decoder& decoder, MetronomeActivityAttributes& attributes) {
    attributes.sessionID = decoder.decode<std::string>("sessionID");
}

} // namespace metronome

namespace {

// FNV-1a over the bytes fed in.
struct Hasher {
    std::uint64_t state = 1469598103934665603ULL;

    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            state ^= p[i];
            state *= 1099511628211ULL;
        }
    }
    // Hashes the object's raw bytes, so it suits only types without padding whose equal values
    // have equal bytes. The result also depends on the machine's byte order.
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    void date(const std::optional<platform::foundation::Date>& d) {
        // The presence flag goes in first, so an absent date and a date at exactly zero feed
        // different bytes.
        value(d.has_value());
        // +0.0 for -0.0, so that equal dates hash alike.
        if (d) value(d->timeIntervalSinceReferenceDate() + 0.0);
    }
};

} // namespace

std::size_t std::hash<metronome::ContentState>::operator()(const metronome::ContentState& s) const noexcept {
    Hasher h;
    h.value(s.bpm);
    h.value(s.isPlaying);
    h.value(s.timeSignatureTop);
    h.value(s.timeSignatureBottom);
    // The accent names follow without separators; the count in front of them records how many
    // there are.
    h.value(s.accents.size());
    for (const auto accent : s.accents) {
        const auto name = metronome::liveActivityAccentNames.name(accent);
        h.bytes(name.data(), name.size());
    }
    h.date(s.dailyTotalStart);
    h.date(s.dailyTotalEnd);
    h.value(s.dailyTotalFrozenSeconds);
    return static_cast<std::size_t>(h.state);
}
