#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/store/StoreLocation.h"

// CLI11 is heavy to compile: only the files that build command lines include it.
namespace CLI {
class App;
}

namespace platform::cli {

// A bad argument found after parsing (a time that does not read, a file that does not
// decode), worded by the command line itself. It prints it on one line and exits with
// `usageExitCode`.
class UsageError : public foundation::Error {
public:
    explicit UsageError(std::string message) : Error(Kind::invalidValue, {}, std::move(message)) {}
};

// A failure of the work itself, not of the arguments; exit code 1.
class CommandError : public foundation::Error {
public:
    explicit CommandError(std::string message) : Error(Kind::failed, {}, std::move(message)) {}
};

// An error of the core as the command line words it: the field as its option
// ("dynamicType" as "--dynamic-type: ..."), and the exit code (`usageExitCode` for an invalid
// value, 1 for anything else).
std::string optionWording(const foundation::Error& error);
int exitCode(const foundation::Error& error);

inline constexpr int usageExitCode = 2;

// The options every command takes.
struct GlobalOptions {
    explicit GlobalOptions(store::StoreLocation defaultLocation) : location(std::move(defaultLocation)) {}

    // Where the store is when --store is not given.
    store::StoreLocation location;

    std::optional<std::string> store;
    std::optional<std::string> now;
    std::optional<std::string> timeZone;
    std::optional<std::string> locale;
    // --create: make the --store folder when it does not exist.
    bool createStore = false;

    // --store DIR and --now TIME on `app`; its subcommands pass them up to it.
    void addTo(CLI::App& app);
    // A --store folder must exist (a mistyped one is no new, empty store): made with --create,
    // else a CommandError. The default location is the app's to make when it first writes.
    void requireStoreFolder() const;
    // The store folder: --store, else the location's default.
    std::filesystem::path storeDirectory() const { return store::storeDirectory(store, location); }
    // The clock the command runs with: fixed at --now when given, else the system's.
    std::unique_ptr<foundation::Clock> clock() const;
    // The current calendar: the system's ($TZ, $LANG), with --time-zone and --locale applied.
    // Throws UsageError for an unknown time zone or locale. Without either option the calendar
    // (and ICU) is only loaded when first asked for.
    std::unique_ptr<foundation::CalendarSource> calendars() const;
};

// For a command that shows what a store holds: a store that cannot be read (`problem`, as its
// readProblem() says) is a CommandError, "cannot read WHAT FILE: PROBLEM", never shown as empty.
void requireReadable(const std::optional<std::string>& problem, std::string_view what,
                     const std::filesystem::path& file);

// Where one of the JSON Schemas shipped with the resources lies (schemas/NAME), for help texts.
std::string schemaFile(const std::string& name);

// Reads a time the way every option of ours does: ISO-8601 with "Z" or an offset (fractional
// seconds allowed) or Unix seconds as a number. Throws UsageError naming the option.
foundation::Date parseTime(const std::string& text, const std::string& optionName);

// Strict number arguments: the whole text must read, within range. Throw UsageError.
std::int64_t parseInt64(const std::string& text, const std::string& optionName);
// A decimal number; "nan", "inf" and "-inf" are accepted only when `allowNonFinite`.
double parseReal(const std::string& text, const std::string& optionName, bool allowNonFinite = false);

// Parses and runs a command line. Help and --version ("<program> <version>") print and exit 0; a
// parse error or an error of the core prints "<program>: error: <what>" on one line and exits as
// `exitCode` says.
[[nodiscard]] int run(CLI::App& app, int argc, char** argv, const std::function<int()>& body);

// A command line as the long-running programs read them: one JSON object with one member, whose
// name is the command. Absent for a blank line; throws foundation::Error (an invalid value, of no
// one field) for anything else, saying that a command is one of `commands`.
std::optional<std::pair<std::string, json::Json>> parseJsonCommand(std::string_view line, std::string_view commands);

// The bytes of a file named on the command line, at most `limit` of them: a bigger file (or one
// that never ends, as /dev/zero) or one that cannot be read is a UsageError naming the option.
inline constexpr std::size_t inputFileLimit = 8 << 20;
std::string readInputFile(const std::string& path, const std::string& optionName, std::size_t limit = inputFileLimit);

// Writes `bytes` to a file named on the command line, whole or not at all (written beside it, then
// renamed over it); throws CommandError naming the file when it cannot be written.
void writeOutputFile(const std::string& path, std::string_view bytes);

// Prints a JSON value on one line to standard output, flushed; throws CommandError when it
// cannot be written (a full disk, a closed pipe), so that no command reports what it did not say.
void printJson(const json::Json& value);

// Ends the process with `code` at once, without tearing down what it loaded: for a one-shot
// command whose output is written and flushed (a picture drawn: taking apart the drawing stack's
// font maps and caches costs more than anything else its exit does). Standard output is flushed
// first; when that fails, it ends with an error as run() would.
[[noreturn]] void exitWithoutTearingDown(int code);

} // namespace platform::cli
