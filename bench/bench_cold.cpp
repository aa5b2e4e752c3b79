// Runs one command again and again, each run a process of its own, and prints what a user of a
// cold process feels: the median wall time and CPU time (user and system) in milliseconds, and
// the largest peak resident memory of any run in kilobytes, as "wall cpu peak".
//
//   bench_cold RUNS COMMAND [ARGS...]
//
// Each run's figures come from wait4, so CPU time and peak memory are the child's own, to the
// microsecond and the kilobyte. Standard output and error of the command are discarded; a run
// that fails ends the measurement with its exit status.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_cold RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    const long runs = std::strtol(argv[1], nullptr, 10);
    if (runs < 1 || runs > 10000) {
        std::fprintf(stderr, "bench_cold: RUNS must be 1 to 10000\n");
        return 2;
    }
    std::vector<double> walls, cpus;
    long peak = 0;
    for (long run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("bench_cold: fork");
            return 1;
        }
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) {
            std::perror("bench_cold: wait4");
            return 1;
        }
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_cold: %s failed (status %d)\n", argv[2], status);
            return 1;
        }
        walls.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpus.push_back(milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime));
        peak = std::max(peak, usage.ru_maxrss);
    }
    std::printf("%.2f %.2f %ld\n", median(walls), median(cpus), peak);
    return 0;
}
