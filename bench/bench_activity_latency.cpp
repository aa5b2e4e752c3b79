// From a state change in the running app to the host session hearing its Live Activity change,
// on a session bus of its own: the app's tempo changes, the app updates its activity and says so
// on the bus, and the host session reports the update (the moment the live page redraws it).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/foundation/Json.h"
#include "tests/Process.h"

using platform::json::Json;
using namespace std::chrono_literals;

namespace {

std::optional<Json> readUntil(ChildProcess& process, const std::function<bool(const Json&)>& wanted) {
    while (auto line = process.readLine(10s)) {
        Json j = Json::parse(*line);
        if (wanted(j)) return j;
    }
    return std::nullopt;
}

} // namespace

int main() {
    std::random_device random;
    const auto dir = std::filesystem::temp_directory_path() / ("metronome-latency-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    setenv("METRONOME_STATE_DIR", (dir / "state").c_str(), 1);
    const std::string store = (dir / "store").string();
    std::filesystem::create_directories(store);
    int status = 1;
    {
        ChildProcess daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const auto address = daemon.readLine(10s);
        if (!address) {
            std::fprintf(stderr, "no dbus-daemon\n");
            return 1;
        }
        const std::vector<std::string> bus{"DBUS_SESSION_BUS_ADDRESS=" + *address};
        ChildProcess host({WIDGETS_BINARY, "--store", store, "run", "--commands", "--for", "120", "--place",
                           "MetronomeControlWidget:systemSmall"},
                          bus);
        ChildProcess app({APP_BINARY, "--store", store, "run", "--for", "120"}, bus);
        if (readUntil(host, [](const Json& j) { return j.value("event", "") == "show"; }) &&
            readUntil(app, [](const Json& j) { return j.value("did", "") == "start"; })) {
            app.writeLine(R"({"play":true})");
            readUntil(host, [](const Json& j) { return j.value("change", "") == "started"; });
            std::vector<double> latencies;
            for (int i = 0; i < 30; ++i) {
                // From the command reaching the app to the host's event reaching us: the change, the
                // activity written, the bus, the session's re-read, and two pipes.
                const auto before = std::chrono::steady_clock::now();
                app.writeLine("{\"bpm\":" + std::to_string(100 + i) + "}");
                const auto heard = readUntil(host, [](const Json& j) { return j.value("change", "") == "updated"; });
                const auto after = std::chrono::steady_clock::now();
                if (!heard || !readUntil(app, [](const Json& j) { return j.value("did", "") == "tempo"; })) break;
                latencies.push_back(std::chrono::duration<double, std::milli>(after - before).count());
            }
            if (latencies.size() == 30) {
                std::sort(latencies.begin(), latencies.end());
                std::printf("%.2f %.2f\n", latencies[latencies.size() / 2], latencies.back());
                status = 0;
            }
            app.writeLine(R"({"quit":true})");
            app.wait(10s);
            host.writeLine(R"({"quit":true})");
            host.wait(10s);
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
