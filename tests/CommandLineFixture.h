#pragma once

// The two command lines, run as separate processes the way a person or script runs them: a store
// and a state folder of the test's own.

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using platform::json::Json;

inline constexpr const char* now = "2026-01-01T00:00:00Z";

class CommandLineTest : public ::testing::Test {
protected:
    TempDir dir;

    // The activities the system keeps live apart from the app group: in this test's folder too.
    void SetUp() override { setenv("METRONOME_STATE_DIR", (dir / "state").c_str(), 1); }

    std::vector<std::string> base(const char* binary) const { return {binary, "--store", dir.path().string()}; }

    ProcessResult app(std::vector<std::string> args) {
        auto full = base(APP_BINARY);
        full.insert(full.end(), args.begin(), args.end());
        return runProcess(full);
    }
    void appOK(std::vector<std::string> args) {
        const auto result = app(std::move(args));
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    ProcessResult widgets(std::vector<std::string> args) {
        auto full = base(WIDGETS_BINARY);
        full.insert(full.end(), args.begin(), args.end());
        return runProcess(full);
    }
    Json timeline(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"timeline", "MetronomeControlWidget", "--now", now};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = widgets(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    }
    std::string dump() { return app({"dump"}).out; }
};

// Exactly one line on standard error, nothing on standard output, exit code 2.
inline void expectUsageError(const ProcessResult& result) {
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.empty()) << result.out;
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
}

// Every text node of a frame tree, in drawing order.
inline void texts(const Json& node, std::vector<const Json*>& out) {
    if (node["kind"] == "Text" || node["kind"] == "TimerText") out.push_back(&node);
    if (node.contains("children"))
        for (const auto& child : node["children"]) texts(child, out);
}

inline const Json* textNode(const Json& tree, const std::string& text) {
    std::vector<const Json*> all;
    texts(tree, all);
    for (const auto* node : all)
        if ((*node)["text"] == text) return node;
    return nullptr;
}
