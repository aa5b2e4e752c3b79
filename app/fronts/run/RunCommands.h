#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UUID.h"

namespace app {

// `run`'s commands, one JSON object a line, read once at the edge: {"play":true}, {"stop":true},
// {"toggle":true}, {"pending":true}, {"bpm":N}, {"preset":UUID}, {"open":URL},
// {"advance":SECONDS} (virtual time only) and {"quit":true}.
namespace command {
struct Play {};
struct Stop {};
// The Live Activity's button.
struct Toggle {};
struct TakePending {};
struct SetTempo {
    std::int64_t bpm = 0;
};
struct PlayPreset {
    platform::foundation::UUID id;
};
struct Open {
    std::string url;
};
struct Advance {
    double seconds = 0;
    // The seconds as the line wrote them (65, or 65.0), said back so in the answer.
    platform::json::Json written;
};
struct Quit {};
} // namespace command

using RunCommand = std::variant<command::Play, command::Stop, command::Toggle, command::TakePending, command::SetTempo,
                                command::PlayPreset, command::Open, command::Advance, command::Quit>;

// Reads one line: absent for a blank one. A bad line throws platform::foundation::Error, its field
// the command at fault ("bpm"); `advance` is refused without the virtual clock.
std::optional<RunCommand> readRunCommand(std::string_view line, bool virtualClock);

// A command refused, as run's lines say it: {"error": "must be a preset's UUID", "field": "preset"}.
platform::json::Json errorLine(const platform::foundation::Error& error);

} // namespace app
