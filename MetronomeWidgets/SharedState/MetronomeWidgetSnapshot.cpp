#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"

#include "platform/foundation/Json.h"

namespace metronome {

using platform::json::Decoder;
using platform::json::Json;

bool MetronomeWidgetSnapshot::isPlayingPreset(const UUID& id) const {
    // Playing without an active preset matches no id; the presence check has to precede the
    // dereference.
    return isPlaying && activePresetID.has_value() && *activePresetID == id;
}

namespace {

// `last` must be a single digit: it fills the final place of the UUID text, and the parsed result
// is dereferenced unchecked. A value of 10 would make the text one character too long.
UUID sampleID(int last) {
    return *UUID::parse("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA" + std::to_string(last));
}

MetronomeWidgetSnapshot makeSample(Date now) {
    MetronomeWidgetSnapshot snapshot;
    snapshot.bpm = 120;
    snapshot.isPlaying = false;
    snapshot.timeSignatureTop = 4;
    snapshot.timeSignatureBottom = 4;
    // Each accent list has as many entries as the bar has beats: four for 4/4, three for 3/4.
    snapshot.presets = {
        {sampleID(1), "Warm-up", 80, 4, 4, "Subdivisions/4_1", {2, 1, 1, 1}},
        {sampleID(2), "Groove", 110, 4, 4, "Subdivisions/4_2", {2, 1, 0, 1}},
        {sampleID(3), "Focus", 140, 3, 4, "Subdivisions/4_1", {2, 1, 1}},
    };
    // Larger than the three presets listed, so the large presets widget also shows its line for 3
    // further ones.
    snapshot.totalPresetCount = 6;
    snapshot.updatedAt = now;
    return snapshot;
}

// The preset list and both optionals keep their empty defaults, which agrees with the total of 0.
MetronomeWidgetSnapshot makeEmpty(Date now) {
    MetronomeWidgetSnapshot snapshot;
    snapshot.bpm = 120;
    snapshot.isPlaying = false;
    snapshot.timeSignatureTop = 4;
    snapshot.timeSignatureBottom = 4;
    snapshot.totalPresetCount = 0;
    snapshot.updatedAt = now;
    return snapshot;
}

} // namespace

const MetronomeWidgetSnapshot& MetronomeWidgetSnapshot::sample(const platform::foundation::Clock& clock) {
    // Initialized on the first call, safely even when threads race for it. Later calls ignore
    // their clock, and the returned reference stays valid for the rest of the process.
    static const MetronomeWidgetSnapshot value = makeSample(clock.now());
    return value;
}

const MetronomeWidgetSnapshot& MetronomeWidgetSnapshot::empty(const platform::foundation::Clock& clock) {
    // Separate from the sample's static, so the two may carry different `updatedAt` times.
    static const MetronomeWidgetSnapshot value = makeEmpty(clock.now());
    return value;
}

void to_json(Json& json, const PresetItem& preset) {
    json = Json::object();
    json["id"] = platform::json::encodeUUID(preset.id);
    json["displayName"] = preset.displayName;
    json["bpm"] = preset.bpm;
    json["timeSignatureTop"] = preset.timeSignatureTop;
    json["timeSignatureBottom"] = preset.timeSignatureBottom;
    json["subdivisionImageName"] = preset.subdivisionImageName;
    json["accents"] = preset.accents;
}

// Fills the preset in place, key by key, so a decode that throws midway leaves the earlier fields
// already overwritten.
void from_json(const Decoder& decoder, PresetItem& preset) {
    decoder.expectObject();
    preset.id = decoder.decode<UUID>("id");
    preset.displayName = decoder.decode<std::string>("displayName");
    preset.bpm = decoder.decode<std::int64_t>("bpm");
    preset.timeSignatureTop = decoder.decode<std::int64_t>("timeSignatureTop");
    preset.timeSignatureBottom = decoder.decode<std::int64_t>("timeSignatureBottom");
    preset.subdivisionImageName = decoder.decode<std::string>("subdivisionImageName");
    preset.accents = decoder.decode<std::vector<std::int64_t>>("accents");
}

void to_json(Json& json, const MetronomeWidgetSnapshot& snapshot) {
    // Built aside and moved in at the end: a date that cannot be encoded throws before `json`
    // (possibly a value still under construction) holds anything that would need freeing.
    Json result = Json::object();
    result["bpm"] = snapshot.bpm;
    result["isPlaying"] = snapshot.isPlaying;
    result["timeSignatureTop"] = snapshot.timeSignatureTop;
    result["timeSignatureBottom"] = snapshot.timeSignatureBottom;
    // Started as an array so that a snapshot without presets writes an empty list rather than
    // null. Each element goes through the preset's `to_json` above.
    Json presets = Json::array();
    for (const auto& preset : snapshot.presets) presets.push_back(preset);
    result["presets"] = std::move(presets);
    result["totalPresetCount"] = snapshot.totalPresetCount;
    // An empty optional leaves its key out altogether, which the reader takes as no value.
    if (snapshot.activePresetID) result["activePresetID"] = platform::json::encodeUUID(*snapshot.activePresetID);
    result["updatedAt"] = platform::json::encodeDate(snapshot.updatedAt);
    if (snapshot.playbackEndsAt) result["playbackEndsAt"] = platform::json::encodeDate(*snapshot.playbackEndsAt);
    json = std::move(result);
}

void from_json(const Decoder& decoder, MetronomeWidgetSnapshot& snapshot) {
    decoder.expectObject();
    snapshot.bpm = decoder.decode<std::int64_t>("bpm");
    snapshot.isPlaying = decoder.decode<bool>("isPlaying");
    snapshot.timeSignatureTop = decoder.decode<std::int64_t>("timeSignatureTop");
    snapshot.timeSignatureBottom = decoder.decode<std::int64_t>("timeSignatureBottom");
    snapshot.presets = decoder.decode<std::vector<PresetItem>>("presets");
    snapshot.totalPresetCount = decoder.decode<std::int64_t>("totalPresetCount");
    // Assigned even when the key is absent, so a value left in a reused snapshot is cleared.
    snapshot.activePresetID = decoder.decodeIfPresent<UUID>("activePresetID");
    snapshot.updatedAt = decoder.decode<Date>("updatedAt");
    snapshot.playbackEndsAt = decoder.decodeIfPresent<Date>("playbackEndsAt");
}

} // namespace metronome
