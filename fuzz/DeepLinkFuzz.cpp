// The links a widget opens the app with, and the app's reading of them. A link built from any
// subplace (and preset) reads back as the same screen, subplace and preset; any other text reads
// as some screen without misbehaving.
//
// Input: a byte choosing the host, the subplace's parts and whether a preset goes along, sixteen
// bytes of preset, then the subplace (or, for the raw reading, the whole input as a link).

#include <cstring>

#include "MetronomeWidgets/Places/MetronomeDeepLink.h"
#include "MetronomeWidgets/Places/MetronomeWidgetSubplace.h"
#include "app/core/OpenedScreen.h"
#include "fuzz/FuzzSupport.h"

using namespace metronome;
using platform::foundation::UUID;

namespace {

void checkScreen(const app::OpenedScreen& opened) {
    FUZZ_CHECK(opened.screen == "main" || opened.screen == "presets" || opened.screen == "liveActivity");
    if (opened.screen != "main") FUZZ_CHECK(!opened.preset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkScreen(app::openedScreen(fuzz::text(data, size)));

    fuzz::Bytes in(data, size);
    const std::uint8_t choice = in.byte();
    const auto host = (choice & 1) ? MetronomeDeepLink::Host::presets : MetronomeDeepLink::Host::main;
    std::optional<UUID> preset;
    UUID::Bytes bytes{};
    const std::string raw = in.take(bytes.size());
    std::memcpy(bytes.data(), raw.data(), bytes.size());
    if (choice & 2) preset = UUID(bytes);
    std::string subplace;
    if (choice & 4) {
        subplace = MetronomeWidgetSubplace::make(
            static_cast<MetronomeWidgetSubplace::Placement>(choice >> 3 & 1),
            static_cast<MetronomeWidgetSubplace::Role>((choice >> 4 & 3) % 3),
            static_cast<MetronomeWidgetSubplace::Size>((choice >> 6 & 3) + (in.byte() & 1)));
        FUZZ_CHECK(subplace.starts_with("widget_"));
    } else {
        subplace = in.rest();
    }

    const auto url = MetronomeDeepLink::make(host, subplace, preset);
    const auto opened = app::openedScreen(url.absoluteString());
    checkScreen(opened);
    FUZZ_CHECK(opened.screen == (host == MetronomeDeepLink::Host::presets ? "presets" : "main"));
    FUZZ_CHECK(opened.subplace == subplace);
    FUZZ_CHECK(opened.preset == (host == MetronomeDeepLink::Host::main ? preset : std::nullopt));
    // Nothing in the link needs more than URL syntax allows.
    for (const char c : url.absoluteString()) FUZZ_CHECK(c > 0x20 && c < 0x7f && c != '#');
    return 0;
}
