#include "host/tools/Workers.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Error.h"

namespace host {

using platform::foundation::Error;

namespace {

// A record on a worker's pipe: the index (or `failure`), the length, the bytes.
constexpr std::uint64_t failure = UINT64_MAX;

[[nodiscard]] bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const auto n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

[[nodiscard]] bool writeRecord(int fd, std::uint64_t index, const std::string& bytes) {
    const std::uint64_t header[2] = {index, bytes.size()};
    return writeAll(fd, header, sizeof header) && writeAll(fd, bytes.data(), bytes.size());
}

// One worker's side: its share of the work, each result written as it comes.
[[noreturn]] void runWorker(int fd, std::size_t first, std::size_t count, unsigned workers,
                            const std::function<std::string(std::size_t)>& work) {
    int status = 0;
    try {
        // Striding needs no talk between workers: with 3 workers and 8 items, worker 0 does 0, 3,
        // 6, worker 1 does 1, 4, 7 and worker 2 does 2, 5.
        for (std::size_t i = first; i < count; i += workers) {
            if (!writeRecord(fd, i, work(i))) {
                status = 1;
                break;
            }
        }
    } catch (const std::exception& e) {
        // The worker fails either way; a reason that does not reach the parent leaves it saying
        // that a worker died.
        (void)writeRecord(fd, failure, e.what());
        status = 1;
    } catch (...) {
        (void)writeRecord(fd, failure, "a worker failed");
        status = 1;
    }
    ::close(fd);
    // Nothing of this process's is torn down or flushed twice: the parent does that.
    std::_Exit(status);
}

// What a worker's pipe has brought so far, cut into records.
struct Reader {
    int fd = -1;
    pid_t pid = -1;
    std::string pending;
    bool open = true;

    template <class Deliver>
    void take(const Deliver& deliver) {
        // One read may bring several records or a piece of one, so this delivers what is complete
        // and keeps the rest. With 20 bytes pending and a length of 5, only 4 of the 5 have come,
        // and it waits.
        for (;;) {
            if (pending.size() < 16) return;
            std::uint64_t header[2];
            std::copy_n(pending.data(), sizeof header, reinterpret_cast<char*>(header));
            // Subtracting 16 cannot wrap after the check above, whereas adding 16 to a length read
            // from the pipe could.
            if (pending.size() - 16 < header[1]) return;
            deliver(header[0], pending.substr(16, header[1]));
            pending.erase(0, 16 + header[1]);
        }
    }
};

// The threads this process runs now, itself among them.
std::size_t threadsRunning() {
    // If the directory cannot be opened the count is 0, which the caller's test for exactly 1 also
    // takes as a reason not to fork.
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

} // namespace

unsigned defaultWorkers() {
    // hardware_concurrency may return 0 when the number is not known.
    return std::max(1u, std::thread::hardware_concurrency());
}

void forEachInWorkers(std::size_t count, unsigned workers, const std::function<std::string(std::size_t)>& work,
                      const std::function<void(std::size_t, std::string)>& collect) {
    // Asking for 0 gives 1, and 8 workers for 3 items become 3, so no worker starts without work.
    // A count of 0 ends in the plain loop, which then does nothing.
    workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, workers), count));
    // With another thread running, a worker could start with a lock it holds, held for ever: then
    // everything is done here.
    if (workers > 1 && threadsRunning() != 1) workers = 1;
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) collect(i, work(i));
        return;
    }
    // Fork copies unflushed buffers, and text left in them could come out once more from a child
    // that flushes during its work.
    std::cout.flush();
    std::fflush(nullptr);
    std::vector<Reader> readers;
    for (unsigned k = 0; k < workers; ++k) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) break;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            break;
        }
        if (pid == 0) {
            ::close(pipeFds[0]);
            // Read ends inherited from earlier workers would otherwise keep those pipes open after
            // the parent has closed them.
            for (const auto& r : readers) ::close(r.fd);
            runWorker(pipeFds[1], k, count, workers, work);
        }
        ::close(pipeFds[1]);
        // The parent's write end is closed before the next fork, so no later child inherits it;
        // the pipe can then reach its end when this worker exits.
        readers.push_back({pipeFds[0], pid, {}, true});
    }
    // Each worker's stride assumes the full number, so with fewer some indexes would never be
    // done: those already started are stopped.
    if (readers.size() < workers) {
        for (auto& r : readers) {
            ::kill(r.pid, SIGTERM);
            ::close(r.fd);
            ::waitpid(r.pid, nullptr, 0);
        }
        throw Error::failed("cannot start the workers");
    }

    std::map<std::size_t, std::string> waiting;
    std::size_t next = 0;
    std::string failed;
    const auto deliver = [&](std::uint64_t index, std::string bytes) {
        if (index == failure || index >= count) {
            // The first failure is kept, as later ones may only follow from it.
            if (failed.empty()) failed = index == failure ? std::move(bytes) : "a worker said nonsense";
            return;
        }
        waiting.emplace(static_cast<std::size_t>(index), std::move(bytes));
    };
    std::vector<pollfd> polled;
    try {
        for (;;) {
            polled.clear();
            for (const auto& r : readers) {
                if (r.open) polled.push_back({r.fd, POLLIN, 0});
            }
            if (polled.empty()) break;
            if (::poll(polled.data(), polled.size(), -1) < 0) {
                if (errno == EINTR) continue;
                failed = "cannot hear the workers";
                break;
            }
            for (const auto& p : polled) {
                if (p.revents == 0) continue;
                auto& r = *std::find_if(readers.begin(), readers.end(), [&](const Reader& x) { return x.fd == p.fd; });
                char buffer[65536];
                const auto n = ::read(r.fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                // End of file or a read error retires this pipe from polling; the exit status is
                // looked at after the loop.
                if (n <= 0) {
                    r.open = false;
                    continue;
                }
                r.pending.append(buffer, static_cast<std::size_t>(n));
                r.take(deliver);
            }
            // In order, as far as the results have come; a failure stops the handing on.
            while (failed.empty() && !waiting.empty() && waiting.begin()->first == next) {
                collect(next, std::move(waiting.begin()->second));
                waiting.erase(waiting.begin());
                ++next;
            }
            if (!failed.empty()) {
                // The loop goes on after the signal until the pipes have closed.
                for (auto& r : readers) {
                    if (r.open) ::kill(r.pid, SIGTERM);
                }
            }
        }
    } catch (...) {
        // What this process does with a result failed: the workers end with it.
        for (auto& r : readers) {
            ::kill(r.pid, SIGTERM);
            ::close(r.fd);
            while (::waitpid(r.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        throw;
    }
    for (auto& r : readers) {
        ::close(r.fd);
        int status = 0;
        while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A worker's own message takes precedence over its exit status, which is nonzero after a
        // reported failure too.
        if (failed.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed = "a worker died";
    }
    if (!failed.empty()) throw Error::failed(failed);
    // Clean exits alone do not prove that every index arrived.
    if (next != count) throw Error::failed("a worker left its work unfinished");
}

} // namespace host
