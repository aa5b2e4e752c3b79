// Runs one command again and again, each run a process of its own, and prints what a user of a
// cold process feels: the median wall time and CPU time (user and system) in milliseconds, and
// the largest peak resident memory of any run in kilobytes, as "wall cpu peak".
//
//   bench_cold [--phases] RUNS COMMAND [ARGS...] [--and COMMAND [ARGS...]]...
//
// Each run's figures come from wait4, so CPU time and peak memory are the child's own, to the
// microsecond and the kilobyte. Standard output and error of the command are discarded; a run
// that fails ends the measurement with its exit status.
//
// With --and the commands take turns, one run of each in order, RUNS times, and each gets its own
// line of figures in the order given: whatever else the machine does falls on them alike, so
// their ratio holds where their absolute times drift.
//
// With --phases (one command only) the command runs with $METRONOME_TRACE set and its time stamps
// are read from its standard error: it prints, after the figures, where the wall time goes, one
// phase a line as "median-ms  phase" ("before main" from the fork to the first mark, each later
// phase up to the mark that ends it, "exit" from the last mark to the end of the process).

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double unixMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The marks of one run: "trace <program> <Unix ms> <what...>" lines, in order.
std::vector<std::pair<std::string, double>> marksIn(const std::string& text) {
    std::vector<std::pair<std::string, double>> marks;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("trace ", 0) != 0) continue;
        const std::size_t program = line.find(' ', 6);
        if (program == std::string::npos) continue;
        char* rest = nullptr;
        const double ms = std::strtod(line.c_str() + program + 1, &rest);
        if (rest == nullptr || *rest != ' ') continue;
        marks.emplace_back(std::string(rest + 1), ms);
    }
    return marks;
}

// One command's runs so far.
struct Measured {
    std::vector<char*> argv; // ends in a null pointer, for execvp
    std::vector<double> walls, cpus;
    long peak = 0;
    // Each phase's durations, and the phases in the order of the first run.
    std::map<std::string, std::vector<double>> durations;
    std::vector<std::string> order;
};

// Runs the command once and adds its figures; false (having said why) when it could not run or
// failed.
bool runOnce(Measured& command, bool phases) {
    int errors[2] = {-1, -1};
    if (phases && pipe(errors) != 0) {
        std::perror("bench_cold: pipe");
        return false;
    }
    const double startedAt = unixMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_cold: fork");
        return false;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(phases ? errors[1] : null, STDERR_FILENO);
        }
        execvp(command.argv[0], command.argv.data());
        _exit(127);
    }
    std::string traced;
    if (phases) {
        close(errors[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                traced.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
        close(errors[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("bench_cold: wait4");
        return false;
    }
    const auto end = std::chrono::steady_clock::now();
    const double endedAt = unixMilliseconds();
    if (phases) {
        const auto marks = marksIn(traced);
        double previous = startedAt;
        const auto add = [&](const std::string& phase, double until) {
            if (command.durations.find(phase) == command.durations.end()) command.order.push_back(phase);
            command.durations[phase].push_back(until - previous);
            previous = until;
        };
        for (std::size_t i = 0; i < marks.size(); ++i) add(i == 0 ? "before main" : marks[i].first, marks[i].second);
        add("exit", endedAt);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_cold: %s failed (status %d)\n", command.argv[0], status);
        return false;
    }
    command.walls.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    command.cpus.push_back(milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime));
    command.peak = std::max(command.peak, usage.ru_maxrss);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool phases = argc > 1 && std::strcmp(argv[1], "--phases") == 0;
    if (phases) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_cold [--phases] RUNS COMMAND [ARGS...] [--and COMMAND [ARGS...]]...\n");
        return 2;
    }
    const long runs = std::strtol(argv[1], nullptr, 10);
    if (runs < 1 || runs > 10000) {
        std::fprintf(stderr, "bench_cold: RUNS must be 1 to 10000\n");
        return 2;
    }
    std::vector<Measured> commands(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--and") == 0) {
            commands.emplace_back();
            continue;
        }
        commands.back().argv.push_back(argv[i]);
    }
    for (auto& command : commands) {
        if (command.argv.empty()) {
            std::fprintf(stderr, "bench_cold: --and without a command on one side\n");
            return 2;
        }
        command.argv.push_back(nullptr);
    }
    if (phases && commands.size() > 1) {
        std::fprintf(stderr, "bench_cold: --phases times one command\n");
        return 2;
    }
    if (phases) setenv("METRONOME_TRACE", "1", 1);
    for (long run = 0; run < runs; ++run) {
        for (auto& command : commands) {
            if (!runOnce(command, phases)) return 1;
        }
    }
    for (const auto& command : commands)
        std::printf("%.2f %.2f %ld\n", median(command.walls), median(command.cpus), command.peak);
    const Measured& first = commands.front();
    for (const auto& phase : first.order) std::printf("%8.2f  %s\n", median(first.durations.at(phase)), phase.c_str());
    return 0;
}
