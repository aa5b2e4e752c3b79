// A store planted with what the app never writes: every key the widgets read holding a value of
// the wrong type, broken, deeply nested or huge JSON, NaN and infinities, invalid UTF-8; and the
// file itself garbage, truncated, another program's database, or a folder. Every widget asks its
// provider and draws as if the value (or the store) were not there, in bounded time, and the
// store's folder is left exactly as it was.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "host/core/HostEnvironment.h"
#include "host/core/WidgetHost.h"
#include "host/render/WidgetRendering.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/store/SQLiteUserDefaults.h"
#include "tests/TempDir.h"
#include "tests/host/core/InProcessEnvironment.h"

// Named: the host tests are compiled together, and their helpers' names would meet.
namespace hostile_store {

namespace fs = std::filesystem;
namespace StoreKeys = metronome::StoreKeys;
using platform::store::Data;
using platform::store::Value;
using platform::widgetkit::WidgetFamily;

constexpr const char* now = "2026-01-01T09:30:00Z";
constexpr double nowUnix = 1767259800;
constexpr const char* storeFile = "group.com.brisklet.metronome.sqlite";

Data bytes(std::string_view text) {
    return platform::foundation::dataFromString(text);
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// Every file under `dir` (recursively) with its size and a hash of its bytes; a folder as a name
// alone.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_directory()) {
            out[name + "/"] = "";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        out[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return out;
}

// What every widget shows from one store: each widget's timeline (dates, policy, entries) and
// the frame tree of its first entry, one family each.
std::string everyWidget(const fs::path& store) {
    static const auto resources = std::make_shared<const host::DrawingResources>();
    const auto environment =
        environmentIn(store, std::make_unique<platform::foundation::FixedClock>(*platform::foundation::Date::parse(now)));
    const struct {
        const char* kind;
        WidgetFamily family;
    } placed[] = {
        {"MetronomeControlWidget", WidgetFamily::systemMedium},
        {"MetronomePresetsWidget", WidgetFamily::systemLarge},
        {"MetronomePracticeWidget", WidgetFamily::systemMedium},
        {"MetronomeLockScreenWidget", WidgetFamily::accessoryCircular},
    };
    std::string out;
    for (const auto& p : placed) {
        const auto* widget = host::findWidget(p.kind);
        if (widget == nullptr) return "no widget " + std::string(p.kind);
        out += platform::json::serialize(host::timelineJson(
            *widget, environment->services(), platform::widgetkit::TimelineRequest::timeline, {p.family, false}));
        host::RenderOptions options;
        options.kind = p.kind;
        options.family = p.family;
        options.locale = "en";
        options.scale = 1;
        out += platform::json::serialize(host::RenderedWidget(options, environment->services(), resources).treeJson());
        out += '\n';
    }
    return out;
}

// A store the app could have written, with every key the widgets read.
void writeFullStore(const fs::path& dir) {
    platform::store::SQLiteUserDefaults suite(dir / storeFile, {.createDirectory = true});
    const platform::foundation::FixedClock clock(platform::foundation::Date::fromUnix(nowUnix));
    auto snapshot = metronome::MetronomeWidgetSnapshot::sample(clock);
    snapshot.isPlaying = true;
    ASSERT_TRUE(suite.set(StoreKeys::snapshot, *metronome::MetronomeWidgetStore::encodeSnapshot(snapshot)));
    ASSERT_TRUE(suite.set(StoreKeys::onboardingCompleted, true));
    ASSERT_TRUE(suite.set(StoreKeys::practiceStats, metronome::MetronomeWidgetStore::encodePracticeStats(
                                                        {{"2025-12-29", 600}, {"2026-01-01", 90}})));
    ASSERT_TRUE(suite.set(StoreKeys::practiceLiveStartedAt, nowUnix - 300));
    ASSERT_TRUE(suite.set(StoreKeys::practiceLiveHeartbeatAt, nowUnix - 5));
}

struct Hostile {
    std::string name;
    Value value;
};

// Values no reader of JSON data may take: other types, and data that is not the JSON it wants.
std::vector<Hostile> hostileData() {
    return {
        {"a string", std::string("{}")},
        {"an integer", std::int64_t{1}},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"a boolean", true},
        {"a date", platform::foundation::Date(0)},
        {"empty data", bytes("")},
        {"broken JSON", bytes(R"({"bpm":120,)")},
        {"JSON nested 100000 deep", bytes(repeated("[", 100000) + repeated("]", 100000))},
        {"objects nested 20000 deep", bytes(repeated(R"({"a":)", 20000) + "1" + repeated("}", 20000))},
        {"a NaN token", bytes(R"({"bpm":NaN})")},
        {"numbers beyond double", bytes(R"({"bpm":1e999,"2026-01-01":1e999})")},
        {"a million-element array", bytes("[" + repeated("0,", 999999) + "0]")},
        {"invalid UTF-8", bytes("{\"title\":\"\xff\xfe\",\"2026-01-01\xff\":5}")},
        {"text over the size cap", bytes(repeated(" ", 5 << 20) + "{}")},
        {"the wrong shape", bytes(R"([{"bpm":120}])")},
        {"null", bytes("null")},
    };
}

// Values no reader of a time stamp may take: not finite, or not a number.
std::vector<Hostile> hostileTimeStamps() {
    return {
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
        {"a string", std::string("1767259800")},
        {"data", bytes("1767259800")},
        {"a boolean", true},
        {"a date", platform::foundation::Date::fromUnix(nowUnix)},
        {"invalid UTF-8", std::string("\xff\xfe")},
    };
}

// Values that read as "not done": text that is no yes, data.
std::vector<Hostile> hostileFlags() {
    return {
        {"invalid UTF-8", std::string("\xff\xfe")},
        {"a long string that is no yes", std::string(1 << 20, 'n')},
        {"data saying yes", bytes("YES")},
        {"a date", platform::foundation::Date(0)},
    };
}

class HostileStore : public ::testing::Test {
protected:
    TempDir dir;

    // Draws every widget from the store in `store`, checks that its folder is left as it was, and
    // says how long it took.
    std::string drawUntouched(const fs::path& store, const std::string& what) {
        const auto before = contents(store);
        const auto started = std::chrono::steady_clock::now();
        std::string shown = everyWidget(store);
        const auto took = std::chrono::steady_clock::now() - started;
        slowest_ = std::max(slowest_, took);
        EXPECT_EQ(contents(store), before) << what << ": the store's folder changed";
        if (took == slowest_) slowestCase_ = what;
        return shown;
    }

    void TearDown() override {
        std::printf("slowest case: %s, %.0f ms\n", slowestCase_.c_str(),
                    std::chrono::duration<double, std::milli>(slowest_).count());
    }

private:
    std::chrono::steady_clock::duration slowest_{};
    std::string slowestCase_;
};

} // namespace hostile_store

using namespace hostile_store;

TEST_F(HostileStore, EveryKeyHoldingWhatNoReaderTakesShowsAsIfItWereNotThere) {
    const fs::path full = dir / "full";
    writeFullStore(full);
    const struct {
        std::string_view key;
        std::vector<Hostile> values;
    } keys[] = {
        {StoreKeys::snapshot, hostileData()},
        {StoreKeys::practiceStats, hostileData()},
        {StoreKeys::practiceLiveStartedAt, hostileTimeStamps()},
        {StoreKeys::practiceLiveHeartbeatAt, hostileTimeStamps()},
        {StoreKeys::onboardingCompleted, hostileFlags()},
    };
    int n = 0;
    for (const auto& k : keys) {
        // Shown without the key: what every hostile value of it must show.
        const fs::path without = dir / ("without-" + std::to_string(n++));
        fs::copy(full, without);
        ASSERT_TRUE(platform::store::SQLiteUserDefaults(without / storeFile).remove(k.key));
        const std::string expected = everyWidget(without);
        ASSERT_NE(expected, everyWidget(full)) << k.key << " changes nothing the widgets show";
        for (const auto& h : k.values) {
            const std::string what = std::string(k.key) + " holding " + h.name;
            const fs::path store = dir / ("case-" + std::to_string(n++));
            fs::copy(full, store);
            ASSERT_TRUE(platform::store::SQLiteUserDefaults(store / storeFile).set(k.key, h.value)) << what;
            EXPECT_EQ(drawUntouched(store, what), expected) << what;
        }
    }
}

// Numbers the readers take but no app writes: far past and future, the ends of the integers.
// They may show what they say; they must not crash, hang or write.
TEST_F(HostileStore, ExtremeTimeStampsAreShownWithoutHarm) {
    const fs::path full = dir / "full";
    writeFullStore(full);
    const Value extremes[] = {1e300, -1e300, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(), 0.0};
    int n = 0;
    for (const auto key : {StoreKeys::practiceLiveStartedAt, StoreKeys::practiceLiveHeartbeatAt}) {
        for (const auto& value : extremes) {
            const fs::path store = dir / ("case-" + std::to_string(n++));
            fs::copy(full, store);
            ASSERT_TRUE(platform::store::SQLiteUserDefaults(store / storeFile).set(key, value));
            EXPECT_FALSE(drawUntouched(store, std::string(key) + " extreme").empty());
        }
    }
}

// The store's file is not a store the widgets can read: they show what they show with no store.
TEST_F(HostileStore, AFileThatIsNoStoreShowsAsNoStore) {
    const std::string expected = everyWidget(dir / "none");
    const fs::path full = dir / "full";
    writeFullStore(full);
    std::ifstream in(full / storeFile, std::ios::binary);
    const std::string valid{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(valid.size(), 4096u);

    const struct {
        const char* name;
        std::function<void(const fs::path& file)> make;
    } cases[] = {
        {"garbage", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << std::string(8192, 'x'); }},
        {"an empty file", [](const fs::path& f) { std::ofstream(f, std::ios::binary).flush(); }},
        {"a store cut after its first page",
         [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << valid.substr(0, 4096); }},
        {"a store cut inside its header",
         [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << valid.substr(0, 50); }},
        {"another program's database",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db,
                          "CREATE TABLE things(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO things VALUES(1, 'x');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"a table of entries without types",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db,
                          "CREATE TABLE entries(key TEXT PRIMARY KEY, value);"
                          "INSERT INTO entries VALUES('metronome.widget.onboardingCompleted', 1);",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path store = dir / ("case-" + std::to_string(n++));
        fs::create_directories(store);
        c.make(store / storeFile);
        EXPECT_EQ(drawUntouched(store, c.name), expected) << c.name;
    }
}
