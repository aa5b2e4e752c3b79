// Work spread over forked processes: results come back in order, whatever finishes first, and a
// worker that fails fails the whole run with its reason.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/tools/Workers.h"
#include "platform/foundation/Error.h"

namespace {

TEST(Workers, ResultsComeInOrderFromSeveralProcesses) {
    // One worker does the work in the calling process, three in forked ones; the results must not
    // show the difference.
    for (const unsigned workers : {1u, 3u}) {
        std::vector<std::pair<std::size_t, std::string>> got;
        const pid_t self = getpid();
        // Set while collecting, in the parent: a variable changed in a forked child would not
        // change here, so the "+" in the result carries the news across.
        bool forked = false;
        host::forEachInWorkers(
            10, workers,
            [&](std::size_t i) {
                // Later indexes finish first.
                std::this_thread::sleep_for(std::chrono::milliseconds(10 - i));
                // For index 3 this is "9" from the parent itself and "9+" from a child.
                return std::to_string(i * i) + (getpid() == self ? "" : "+");
            },
            [&](std::size_t i, std::string result) {
                forked = forked || result.back() == '+';
                if (result.back() == '+') result.pop_back();
                got.emplace_back(i, std::move(result));
            });
        ASSERT_EQ(got.size(), 10u);
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], std::pair(i, std::to_string(i * i)));
        EXPECT_EQ(forked, workers > 1) << workers << " workers";
    }
}

TEST(Workers, AFailingWorkerFailsTheRunWithItsReason) {
    // Stays below 20, as index 7 at least never gives a result.
    std::size_t collected = 0;
    try {
        host::forEachInWorkers(
            20, 2,
            [](std::size_t i) -> std::string {
                if (i == 7) throw platform::foundation::Error::failed("cannot draw picture 7");
                return "x";
            },
            [&](std::size_t, const std::string&) { ++collected; });
        // Reached only if nothing was thrown.
        FAIL() << "no failure";
    } catch (const platform::foundation::Error& e) {
        // Looks for the reason within the message, so text around it does no harm.
        EXPECT_NE(std::string(e.what()).find("cannot draw picture 7"), std::string::npos) << e.what();
    }
    EXPECT_LT(collected, 20u);
    // A worker that dies without a word fails it too.
    EXPECT_THROW(host::forEachInWorkers(
                     4, 2,
                     [](std::size_t i) -> std::string {
                         // Ends the child at once, with no exception and no result to pass on. Two
                         // workers are needed: with one, the work would run in the test's own
                         // process and end that.
                         if (i == 1) std::_Exit(3);
                         return "x";
                     },
                     [](std::size_t, const std::string&) {}),
                 platform::foundation::Error);
}

} // namespace
