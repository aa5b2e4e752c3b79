#include "platform/cli/CommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace platform::cli {

void GlobalOptions::addTo(CLI::App& app) {
    // Global options may also follow the subcommand.
    app.fallthrough();
    app.add_option("--store", store,
                   "Folder of the app-group store (default: $METRONOME_APP_GROUP_DIR, else "
                   "$XDG_DATA_HOME/metronome/app-groups)")
        ->type_name("DIR");
    app.add_option("--now", now, "The current time: ISO-8601 with Z or an offset, or Unix seconds")->type_name("TIME");
}

std::unique_ptr<foundation::Clock> GlobalOptions::clock() const {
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
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        throw UsageError(optionName + ": " + text + " does not fit in a 64-bit integer");
    }
    if (error != std::errc() || end != last || first == last) {
        throw UsageError(optionName + ": \"" + text + "\" is not an integer");
    }
    return value;
}

double parseReal(const std::string& text, const std::string& optionName, bool allowNonFinite) {
    if (allowNonFinite) {
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf" || text == "+inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
    }
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || first == last || !std::isfinite(value)) {
        throw UsageError(optionName + ": \"" + text + "\" is not a finite number");
    }
    return value;
}

namespace {

std::string oneLine(std::string text) {
    for (auto& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int reportError(const CLI::App& app, const std::string& message, int code) {
    std::cerr << app.get_name() << ": error: " << oneLine(message) << '\n';
    return code;
}

} // namespace

int run(CLI::App& app, int argc, char** argv, const std::function<int()>& body) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return reportError(app, std::string(e.what()) + " (see --help)", usageExitCode);
    }
    try {
        return body();
    } catch (const UsageError& e) {
        return reportError(app, e.what(), usageExitCode);
    } catch (const CommandError& e) {
        return reportError(app, e.what(), 1);
    }
}

void printJson(const json::Json& value) {
    const std::string text = json::serialize(value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace platform::cli
