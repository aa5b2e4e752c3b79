/*
 * Turns a program's arguments into validated settings, runs its command body and converts failures
 * into one line on standard error plus an exit code. GlobalOptions registers the shared options as
 * raw text; that text is interpreted later, when the body asks for a clock, a calendar or the
 * store folder. Bad values are thrown as foundation::Error types, which run() catches around the
 * body and words through optionWording() and exitCode(). So addTo() has to come before the
 * subcommands are added, run() after the whole command tree is built, and the throwing helpers
 * belong inside the body.
 */
#include "platform/cli/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>

#include <CLI/CLI.hpp>

#include "platform/foundation/InstalledFiles.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Trace.h"
#include "platform/foundation/WholeFile.h"

namespace platform::cli {

namespace {

// Help that lists, for a command, the program's own options it takes too (--store, --now and so
// on), so that each command's help names every option it accepts.
class HelpWithProgramOptions final : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        std::string help = CLI::Formatter::make_help(app, std::move(name), mode);
        // The program itself has no parent and its own help already lists these options, so only a
        // subcommand's normal help gets the extra section.
        if (mode != CLI::AppFormatMode::Normal || app->get_parent() == nullptr) return help;
        const CLI::App* program = app;
        while (program->get_parent() != nullptr) program = program->get_parent();
        std::string listed;
        for (const CLI::Option* option : program->get_options()) {
            const auto& names = option->get_lnames();
            // Matched by long name without dashes, which is how CLI11 keeps names in get_lnames().
            const bool ownFlag = std::find(names.begin(), names.end(), "help") != names.end() ||
                                 std::find(names.begin(), names.end(), "version") != names.end();
            if (!ownFlag) listed += make_option(option, false);
        }
        if (listed.empty()) return help;
        return help + "\nOptions of every command (before or after its name):\n" + listed;
    }
};

} // namespace

// The options are bound to this object's members by reference, so it must stay in place and alive
// until parsing is over. CLI11 copies the formatter and the fallthrough setting into a subcommand
// when that subcommand is created, so one added earlier would get neither.
void GlobalOptions::addTo(CLI::App& app) {
    // Every command's help lists these too (commands added after this take the formatter).
    app.formatter(std::make_shared<HelpWithProgramOptions>());
    // Global options may also follow the subcommand.
    app.fallthrough();
    app.add_option("--store", store, "Folder of the app-group store (default: " + location.description() + ")")
        ->type_name("DIR");
    app.add_option("--now", now, "The current time: ISO-8601 with Z or an offset, or Unix seconds")->type_name("TIME");
    app.add_option("--time-zone", timeZone, "Time zone of the calendar, e.g. Europe/Berlin (default: $TZ)")
        ->type_name("TZ");
    app.add_option("--locale", locale, "Locale of the calendar, e.g. de_DE or th_TH (default: $LANG)")->type_name("L");
    app.add_flag("--create", createStore, "Make the --store folder when it does not exist (else that is an error)");
}

void requireReadable(const std::optional<std::string>& problem, std::string_view what,
                     const std::filesystem::path& file) {
    if (problem) throw CommandError("cannot read " + std::string(what) + " " + file.string() + ": " + *problem);
}

std::string schemaFile(const std::string& name) {
    // When no installed resource folder is found, the path is relative to the working directory.
    // Nothing here checks that the schema exists.
    const auto resources = foundation::installedPath("METRONOME_RESOURCES_DIR", foundation::installedResourceFolder());
    return ((resources ? resources.value() : std::filesystem::path("resources")) / "schemas" / name).string();
}

void GlobalOptions::requireStoreFolder() const {
    // Without --store there is nothing to check.
    if (!store || store->empty()) return;
    const std::filesystem::path folder(*store);
    std::error_code error;
    // The error_code overload reports a missing path through the returned status instead of
    // throwing a filesystem exception, which run() would not catch.
    const auto status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status)) return;
    if (std::filesystem::exists(status)) throw CommandError("--store: " + folder.string() + " is not a folder");
    if (!createStore) {
        throw CommandError("--store: there is no folder " + folder.string() + " (give --create to make it)");
    }
    // Makes missing parent folders as well: for a/b/c where only a exists, both b and c are
    // created.
    std::filesystem::create_directories(folder, error);
    if (error) throw CommandError("--store: cannot make the folder " + folder.string() + ": " + error.message());
}

namespace {

// The system's calendar, made when first asked for.
class LazySystemCalendar final : public foundation::CalendarSource {
public:
    foundation::Calendar current() const override {
        // Concurrent first callers wait for one construction and then share its result. If the
        // construction throws, the flag stays unset and the next call tries again.
        std::call_once(made_, [this] { calendar_.emplace(foundation::Calendar::system()); });
        return *calendar_;
    }

private:
    // Mutable because current() is const yet fills the cache on first use.
    mutable std::once_flag made_;
    mutable std::optional<foundation::Calendar> calendar_;
};

} // namespace

std::unique_ptr<foundation::CalendarSource> GlobalOptions::calendars() const {
    if (!timeZone && !locale) return std::make_unique<LazySystemCalendar>();
    const auto system = foundation::Calendar::system();
    // Each option replaces just its own half: --locale de_DE alone keeps the system's time zone,
    // and --time-zone alone keeps the system's locale.
    const std::string zone = timeZone.value_or(system.timeZoneIdentifier());
    const std::string localeName = locale.value_or(system.localeIdentifier());
    auto calendar = foundation::Calendar::make(zone, localeName);
    if (!calendar) {
        throw UsageError(timeZone ? "--time-zone: \"" + zone + "\" is not a known time zone"
                                  : "--locale: \"" + localeName + "\" is not a locale");
    }
    // A locale of the right shape that nothing knows is most likely a typo: said, once, and used.
    static std::once_flag said;
    if (locale && !foundation::Calendar::knowsLanguageOf(*locale)) {
        std::call_once(said, [&] {
            std::cerr << program_invocation_short_name << ": warning: --locale: \"" << *locale
                      << "\" is a locale neither the texts nor the calendar know: they fall back to English\n";
        });
    }
    return std::make_unique<foundation::FixedCalendarSource>(std::move(*calendar));
}

std::unique_ptr<foundation::Clock> GlobalOptions::clock() const {
    // The text of --now is first read here, not during argument parsing, so a malformed time
    // surfaces as a UsageError from this call.
    if (now) return std::make_unique<foundation::FixedClock>(parseTime(*now, "--now"));
    return std::make_unique<foundation::SystemClock>();
}

foundation::Date parseTime(const std::string& text, const std::string& optionName) {
    if (auto date = foundation::Date::parse(text)) return *date;
    throw UsageError(optionName + ": \"" + text +
                     "\" is not a time (use ISO-8601 such as 2026-01-01T09:30:00Z, or Unix seconds)");
}

std::int64_t parseInt64(const std::string& text, const std::string& optionName) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // One sign at most: "+5" is 5, "+-5" is no number.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    // std::from_chars skips no blanks, ignores the locale and accepts a leading minus but no plus,
    // hence the step over '+' above. A lone "+" is not stepped over and fails here.
    const auto [end, error] = std::from_chars(first, last, value);
    // Tested before the general failure so that 9223372036854775808, one past the maximum, is
    // reported as too large and not as malformed.
    if (error == std::errc::result_out_of_range) {
        throw UsageError(optionName + ": " + text + " does not fit in a 64-bit integer");
    }
    // The end check refuses trailing text: "12x" reads 12, stops at the x and is rejected.
    if (error != std::errc() || end != last || first == last) {
        throw UsageError(optionName + ": \"" + text + "\" is not an integer");
    }
    return value;
}

double parseReal(const std::string& text, const std::string& optionName, bool allowNonFinite) {
    // Only these exact spellings count; "infinity" or "NaN" falls through to the finite-number
    // check and is refused.
    if (allowNonFinite) {
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf" || text == "+inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
    }
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    // The general format takes both "1.5" and "2e3" (2000) but no hexadecimal: "0x10" reads 0,
    // stops at the x and is refused.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // std::from_chars itself reads words such as "inf" and "nan", so the isfinite test is what
    // refuses them. A number too large for a double, such as 1e999, fails through the error code.
    if (error != std::errc() || end != last || first == last || !std::isfinite(value)) {
        throw UsageError(optionName + ": \"" + text + "\" is not a finite number");
    }
    return value;
}

namespace {

// Keeps an error to a single line whatever its source: "bad\nvalue\n" becomes "bad value".
std::string oneLine(std::string text) {
    for (auto& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Hands the code back so that a caller can report and return in one statement.
int reportError(const CLI::App& app, const std::string& message, int code) {
    std::cerr << app.get_name() << ": error: " << oneLine(message) << '\n';
    return code;
}

// When a command that needs a subcommand got none, what it got instead: CLI11 says only that a
// subcommand is required, which hides a mistyped one.
std::optional<std::string> unknownWord(const CLI::App& app) {
    const CLI::App* command = &app;
    std::string path;
    // Called without a filter, get_subcommands() gives the subcommands that were parsed, so this
    // walks down to the deepest command recognised and collects its path.
    while (!command->get_subcommands().empty()) {
        command = command->get_subcommands().front();
        path += command->get_name() + " ";
    }
    // This command needs no subcommand, so something else required is missing, such as an option,
    // and CLI11's own message stands.
    if (command->get_require_subcommand_min() == 0) return std::nullopt;
    const auto left = app.remaining(true);
    if (left.empty()) return std::nullopt;
    const std::string& word = left.front();
    const bool option = word.size() > 1 && word[0] == '-';
    // With "list" recognised and "al" left over, this gives: unknown command "list al" (see list
    // --help). A lone "-" counts as a command word, not an option.
    return (option ? "unknown option \"" + word : "unknown command \"" + path + word) + "\" (see " + path + "--help)";
}

} // namespace

// Every option and argument that takes a value refuses an empty one (`--bpm ''` would otherwise
// read as not given), but for the values that may be empty: a stored string or data.
void refuseEmptyValues(CLI::App& app) {
    // A CLI11 validator accepts a value by returning an empty string; other text is the error.
    static const CLI::Validator nonEmpty(
        [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); }, "",
        "NONEMPTY");
    for (CLI::Option* option : app.get_options()) {
        const std::string& name = option->get_name();
        // A type size of zero marks a flag, which takes no value to check.
        if (option->get_type_size() != 0 && name != "--string" && name != "--data") option->check(nonEmpty);
    }
    // The always-true filter yields every subcommand, parsed or not. Without it the list would be
    // empty, since this runs before parsing.
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) refuseEmptyValues(*sub);
}

// The handlers go from specific to general: CLI11's help, version and required errors all derive
// from ParseError, so an earlier ParseError handler would swallow them. Exceptions from the body
// other than foundation::Error pass through to the caller.
int run(CLI::App& app, int argc, char** argv, const std::function<int()>& body) {
    app.set_version_flag("--version", app.get_name() + " " + METRONOME_VERSION, "Print the program's version");
    refuseEmptyValues(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError& e) {
        const auto unknown = unknownWord(app);
        return reportError(app, unknown ? *unknown : std::string(e.what()) + " (see --help)", usageExitCode);
    } catch (const CLI::ParseError& e) {
        return reportError(app, std::string(e.what()) + " (see --help)", usageExitCode);
    }
    foundation::trace("arguments parsed");
    try {
        return body();
    } catch (const foundation::Error& e) {
        return reportError(app, optionWording(e), exitCode(e));
    }
}

std::string optionWording(const foundation::Error& error) {
    // Errors without a field, including UsageError and CommandError, already carry their full
    // wording.
    if (error.field().empty()) return error.message();
    std::string option = "--";
    for (const char c : error.field()) {
        // Each capital gets its own hyphen: "timeZone" becomes "--time-zone", while "storeURL"
        // would become "--store-u-r-l".
        if (c >= 'A' && c <= 'Z') {
            option += '-';
            option += static_cast<char>(c - 'A' + 'a');
        } else {
            option += c;
        }
    }
    return option + ": " + error.message();
}

int exitCode(const foundation::Error& error) {
    return error.kind() == foundation::Error::Kind::invalidValue ? usageExitCode : 1;
}

std::optional<std::pair<std::string, json::Json>> parseJsonCommand(std::string_view line, std::string_view commands) {
    // The carriage return is included so that an empty line ending in CRLF also counts as blank.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;
    json::Json command;
    try {
        command = json::parse(line);
    } catch (const json::DecodingError& e) {
        throw foundation::Error::invalid({}, std::string("not a JSON command: ") + e.what());
    }
    // The object test is needed beside the size, because an array such as [1] also has size 1.
    if (!command.is_object() || command.size() != 1) {
        throw foundation::Error::invalid({}, "a command is an object with one of " + std::string(commands));
    }
    const auto only = command.begin();
    return std::pair{only.key(), only.value()};
}

std::string readInputFile(const std::string& path, const std::string& optionName, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(optionName + ": cannot read " + path);
    std::string content;
    char buffer[65536];
    // Read in pieces up to one byte past the limit: enough to know it is too big.
    while (content.size() <= limit && in.read(buffer, sizeof buffer).gcount() > 0) {
        // The last piece is usually short, which makes read() fail while gcount() still holds its
        // bytes. Looping on the count keeps that tail; the next read then counts zero and ends the
        // loop.
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Tests bad() rather than fail(), because merely reaching the end of the file also sets the
    // fail state.
    if (in.bad()) throw UsageError(optionName + ": cannot read " + path);
    if (content.size() > limit) {
        throw UsageError(optionName + ": " + path + " is larger than " + std::to_string(limit >> 20) + " MiB");
    }
    return content;
}

void writeOutputFile(const std::string& path, std::string_view bytes) {
    if (!foundation::writeWholeFile(path, bytes)) throw CommandError("cannot write " + path);
}

void exitWithoutTearingDown(int code) {
    // std::_Exit flushes no streams and runs no destructors or atexit handlers, so both the C++
    // stream and C stdio must be flushed by hand first.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: error: cannot write to standard output\n", program_invocation_short_name);
        std::_Exit(1);
    }
    std::_Exit(code);
}

void printJson(const json::Json& value) {
    const std::string text = json::serialize(value);
    // The flush is part of the test because buffered output may meet a full disk or closed pipe
    // only when it is flushed.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (!written) {
        // The error indicator stays set until cleared; from here the exception carries the
        // failure.
        std::clearerr(stdout);
        throw CommandError("cannot write to standard output");
    }
}

} // namespace platform::cli
