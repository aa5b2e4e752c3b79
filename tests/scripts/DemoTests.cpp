// The living demo of scripts/run (scripts/demo), as a person starts and stops it: the page's
// address is said only once the page listens, a stop signal ends the page and the app with the
// demo, and a demo started again starts on an empty lock screen.

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/foundation/Json.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using namespace std::chrono_literals;
using platform::json::Json;

namespace {

const std::string demoScript = std::string(SOURCE_DIR) + "/scripts/demo";

// The demo, its standard error read with its standard output.
std::unique_ptr<ChildProcess> startDemo(const std::filesystem::path& folder, const std::string& port = "0") {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec '" + demoScript + "' '" WIDGETS_BINARY "' '" APP_BINARY "' 2>&1"},
        std::vector<std::string>{"PORT=" + port, "DEMO_DIR=" + folder.string()});
}

// The port of the address the demo says its page is at; absent when it ends first.
std::optional<int> pagePort(ChildProcess& demo) {
    const std::string said = "The live page: http://127.0.0.1:";
    while (const auto line = demo.readLine(20s)) {
        if (const auto at = line->find(said); at != std::string::npos) return std::stoi(line->substr(at + said.size()));
    }
    return std::nullopt;
}

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string lastLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

} // namespace

TEST(Demo, ItsPageListensWhenItIsSaidAndEndsWithIt) {
    TempDir dir;
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        auto demo = startDemo(dir.path());
        const auto port = pagePort(*demo);
        ASSERT_TRUE(port);
        httplib::Client client("127.0.0.1", *port);
        const auto page = client.Get("/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        // One Live Activity, the one the app plays with, once it has started it: not those of
        // the demo before.
        for (int i = 0; i < 100 && read(dir / "app.log").find(R"("did":"activity")") == std::string::npos; ++i) {
            std::this_thread::sleep_for(50ms);
        }
        const auto activities =
            runProcess({APP_BINARY, "activity", "list"}, {"METRONOME_STATE_DIR=" + (dir / "state").string()});
        ASSERT_EQ(activities.exitCode, 0) << activities.err;
        EXPECT_EQ(Json::parse(activities.out).size(), 1u) << activities.out;

        ::kill(demo->pid(), signal);
        EXPECT_EQ(demo->wait(10s), 128 + signal);
        // The page is gone with the demo, and the app stopped politely.
        httplib::Client after("127.0.0.1", *port);
        after.set_connection_timeout(1s);
        EXPECT_FALSE(after.Get("/"));
        EXPECT_NE(lastLine(dir / "app.log").find(R"("did":"quit")"), std::string::npos) << lastLine(dir / "app.log");
    }
}

TEST(Demo, APortInUseFailsItWithTheReason) {
    TempDir dir;
    auto first = startDemo(dir / "first");
    const auto port = pagePort(*first);
    ASSERT_TRUE(port);
    auto second = startDemo(dir / "second", std::to_string(*port));
    std::string said;
    while (const auto line = second->readLine(20s)) said += *line + "\n";
    EXPECT_NE(second->wait(10s), 0);
    EXPECT_NE(said.find("cannot listen"), std::string::npos) << said;
    EXPECT_EQ(said.find("The live page:"), std::string::npos) << said;
    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait(10s), 128 + SIGTERM);
}
