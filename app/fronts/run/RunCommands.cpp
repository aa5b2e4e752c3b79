/*
 * Turns one line of JSON into a typed command for the running app, and an error into the JSON line
 * that reports it. The command's name picks the type, and its value is checked here before the
 * command is built, so bad input is thrown as an `Error` with the field at fault where there is
 * one.
 */
#include "app/fronts/run/RunCommands.h"

#include <limits>

#include "platform/cli/CommandLine.h"
#include "platform/foundation/Json.h"

namespace app {

using platform::foundation::Error;
using platform::json::Json;

namespace {

// A tempo as a 64-bit integer: 2^63 and more are read as unsigned, out of range, never wrapped.
std::int64_t tempoOf(const Json& value) {
    // The parser holds non-negative integers as unsigned and negative ones as signed, so only the
    // unsigned need the upper check. 9223372036854775807 passes, one more is refused, and 80.0 is
    // refused as not an integer.
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
        throw Error::invalid("bpm", "must be an integer of at most 64 bits");
    }
    return value.get<std::int64_t>();
}

double advanceOf(const Json& value, bool virtualClock) {
    if (!virtualClock) throw Error::invalid({}, "advance needs the virtual clock (run --virtual)");
    // Written as a negated range, so a value that compares false with everything, such as NaN, is
    // refused too. Both ends are allowed.
    if (!value.is_number() || !(value.get<double>() >= 0 && value.get<double>() <= 31'622'400)) {
        throw Error::invalid("advance", "seconds must be 0...31622400");
    }
    return value.get<double>();
}

} // namespace

std::optional<RunCommand> readRunCommand(std::string_view line, bool virtualClock) {
    const auto read =
        platform::cli::parseJsonCommand(line, "play, stop, bpm, preset, open, toggle, pending, advance, quit");
    if (!read) return std::nullopt;
    const auto& [name, value] = *read;
    // The commands without an argument ignore `value`, whatever it holds.
    if (name == "quit") return command::Quit{};
    if (name == "play") return command::Play{};
    if (name == "stop") return command::Stop{};
    if (name == "toggle") return command::Toggle{};
    if (name == "pending") return command::TakePending{};
    if (name == "bpm") return command::SetTempo{tempoOf(value)};
    if (name == "preset") {
        // A value that is not a string and a string that is not a UUID both end up as an empty
        // `id`, and so share one error.
        const auto id = value.is_string() ? platform::foundation::UUID::parse(value.get<std::string>()) : std::nullopt;
        if (!id) throw Error::invalid("preset", "must be a preset's UUID");
        return command::PlayPreset{*id};
    }
    if (name == "open") {
        if (!value.is_string()) throw Error::invalid("open", "must be a URL");
        return command::Open{value.get<std::string>()};
    }
    // The command carries the checked seconds together with the JSON value as it was written.
    if (name == "advance") return command::Advance{advanceOf(value, virtualClock), value};
    throw Error::invalid({}, "unknown command \"" + name + "\"");
}

Json errorLine(const Error& error) {
    Json line = Json::object({{"error", error.message()}});
    // `field` is left out when the error concerns the line as a whole, as for an unknown command.
    if (!error.field().empty()) line["field"] = error.field();
    return line;
}

} // namespace app
