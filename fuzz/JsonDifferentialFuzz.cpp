// The fast array reader (simdjson) against the platform's own reader: through parseHandingOut,
// with and without the fast reader, a text is accepted or refused alike (with the same reason),
// reads as the same document and hands out the same elements, and each element decodes alike
// (the same values and failures, with the same coding paths). A snapshot made large enough for
// the store's decoding to take the fast reader decodes as the platform reader decodes it whole.
//
// The input's first byte chooses the case, its second the window (1 to 256 bytes; the store's
// decoding keeps its own), and the rest is:
// - case 0: a whole text, its root member "presets" handed out;
// - case 1: the elements of the array "presets" in a text made around them;
// - case 2: a snapshot's head, a preset, an odd preset and the snapshot's tail, apart by \x01:
//   the preset is repeated to make 64 KiB and more, the odd one among them at a place the
//   window's byte picks, and its byte also says how many presets are kept.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonArrayReader.h"

namespace {

using platform::json::Decoder;
using platform::json::DecodingError;
namespace detail = platform::json::detail;

// Each way the decoder reads a value, and what it makes of it, in words; then the same of what
// the value holds, `budget` values at most.
void probe(const Decoder& value, std::string& out, int& budget) {
    if (--budget < 0) return;
    const auto attempt = [&](const std::function<std::string()>& read) {
        try {
            out += read();
        } catch (const DecodingError& e) {
            out += std::string("refused: ") + e.what();
        }
        out += '\n';
    };
    attempt([&] { return std::to_string(value.int64()); });
    attempt([&] {
        const double number = value.number();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        return std::to_string(bits);
    });
    attempt([&] { return std::string(value.boolean() ? "true" : "false"); });
    attempt([&] { return value.string(); });
    attempt([&] { return value.uuid().uuidString(); });
    attempt([&] { return std::to_string(value.as<std::vector<std::int64_t>>().size()); });
    attempt([&] { return platform::json::serialize(value.toJson()); });
    attempt([&] {
        std::string names;
        for (const auto& [name, member] : value.members()) {
            names += name + ": " + value.member(name).codingPath() + "\n";
            probe(member, names, budget);
        }
        return names;
    });
    attempt([&] {
        std::string items;
        for (const auto& item : value.elements()) probe(item, items, budget);
        return items;
    });
}

// What parseHandingOut makes of `text`: each element handed out as written and as decoded, then
// the document, or why the text was refused.
std::string readOut(const std::string& text, const detail::ArrayReading& reading) {
    std::string out;
    int budget = 200;
    try {
        const auto document = detail::parseHandingOut(
            text, "presets",
            [&](const Decoder& element) {
                out += platform::json::serialize(element.toJson()) + "\n";
                probe(element, out, budget);
            },
            reading);
        return out + platform::json::serialize(document);
    } catch (const DecodingError& e) {
        return out + "refused: " + e.what();
    }
}

void compareReaders(const std::string& text, std::size_t window) {
    FUZZ_CHECK(readOut(text, {0, window}) == readOut(text, {SIZE_MAX, 0}));
}

std::vector<std::string> parts(const std::string& text, std::size_t count) {
    std::vector<std::string> result(1);
    for (const char c : text) {
        if (c == '\x01' && result.size() < count) {
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    result.resize(count);
    return result;
}

void compareSnapshots(const std::string& input, std::uint8_t pick) {
    using metronome::MetronomeWidgetSnapshot;
    const auto [head, preset, odd, tail] = [&] {
        const auto p = parts(input, 4);
        return std::tuple(p[0], p[1], p[2], p[3]);
    }();
    const std::size_t count = detail::ArrayReading{}.fastFrom / (preset.size() + 1) + 1;
    const std::size_t oddAt = count * pick / 256;
    std::string text = head;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += i == oddAt ? odd : preset;
    }
    text += tail;

    const auto whole = platform::json::decodeIfValid<MetronomeWidgetSnapshot>(text);
    const std::size_t kept = pick % 4 == 0 ? count : pick % 8;
    auto expected = whole;
    if (expected && expected->presets.size() > kept) expected->presets.resize(kept);
    FUZZ_CHECK(metronome::MetronomeWidgetStore::decodeSnapshot(platform::foundation::dataFromString(text), kept) ==
               expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without its module there is nothing to hold against the platform reader.
    static const bool loaded = [] {
        try {
            return platform::json::loadJsonArrayReader() != nullptr;
        } catch (const platform::foundation::Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    }();
    FUZZ_CHECK(loaded);

    fuzz::Bytes bytes(data, size);
    const std::uint8_t choice = bytes.byte();
    const std::uint8_t pick = bytes.byte();
    const std::string rest = bytes.rest();
    const std::size_t window = 1 + pick;
    switch (choice % 3) {
    case 0: compareReaders(rest, window); break;
    case 1: compareReaders(R"({"bpm":1,"presets":[)" + rest + R"(],"updatedAt":[{"x":1}]})", window); break;
    default: compareSnapshots(rest, pick); break;
    }
    return 0;
}
