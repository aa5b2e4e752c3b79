// metronome-app's one-shot commands, and what the widgets' host then sees.

#include "tests/CommandLineFixture.h"

// A publish starts from the snapshot already stored: the first call sets every field checked
// below, and the second names only the playing state and the time, so the rest has to come through
// unchanged.
TEST_F(CommandLineTest, PublishKeepsWhatItIsNotTold) {
    appOK({"publish", "--bpm", "70", "--time-signature", "6/8", "--active-preset",
           "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaa2", "--total-presets", "12", "--now", now});
    const auto result = app({"publish", "--stopped", "--now", "2026-01-01T00:00:05Z"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json snapshot = Json::parse(result.out);
    EXPECT_EQ(snapshot["bpm"], 70);
    EXPECT_EQ(snapshot["timeSignatureTop"], 6);
    EXPECT_EQ(snapshot["timeSignatureBottom"], 8);
    EXPECT_EQ(snapshot["totalPresetCount"], 12);
    // The id was passed in lower case; it is stored and printed in upper case.
    EXPECT_EQ(snapshot["activePresetID"], "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA2");
    EXPECT_EQ(snapshot["isPlaying"], false);
    // Seconds since 2001-01-01 UTC, Foundation's reference date: 9131 days to 2026-01-01 make
    // 788918400, plus the 5 seconds in `--now`.
    EXPECT_EQ(snapshot["updatedAt"], 788918405);

    std::ofstream(dir / "presets.json") << R"([{"id":"BBBBBBBB-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":"Solo",)"
                                           R"("bpm":60,"timeSignatureTop":5,"timeSignatureBottom":4,)"
                                           R"("subdivisionImageName":"Subdivisions/4_2","accents":[2,1,1,1,1]}])";
    appOK({"publish", "--presets", (dir / "presets.json").string(), "--active-preset", "none"});
    // Parsed twice, because `get` prints a JSON object whose `value` is itself a string holding
    // the snapshot's JSON.
    const Json stored =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(stored["presets"].size(), 1u);
    EXPECT_EQ(stored["presets"][0]["displayName"], "Solo");
    // `none` clears the active preset by leaving the key out, not by storing a null or the word
    // itself.
    EXPECT_FALSE(stored.contains("activePresetID"));
}

TEST_F(CommandLineTest, RawValuesPrintWithTheirTypes) {
    // The explicit length 3 keeps the zero byte, where a plain C string would end after the first
    // byte. FF 00 01 is `/wAB` in base64.
    std::ofstream(dir / "bytes.bin", std::ios::binary) << std::string("\xFF\x00\x01", 3);
    appOK({"set", "d", "--data-file", (dir / "bytes.bin").string()});
    appOK({"set", "t", "--date", "2026-01-01T00:00:00.5Z"});
    // JSON has no number for NaN, so it is expected back as the string "nan", told apart from text
    // by its type.
    appOK({"set", "r", "--real", "nan"});
    appOK({"set", "i", "--integer", "-9223372036854775808"});
    appOK({"set", "b", "--bool", "true"});
    appOK({"set", "s", "--string", ""});
    const Json all = Json::parse(dump());
    // Array order counts in this comparison: the dump lists the keys sorted, not in the order they
    // were set.
    EXPECT_EQ(all, Json::parse(R"([
        {"key":"b","type":"bool","value":true},
        {"key":"d","type":"data","base64":"/wAB"},
        {"key":"i","type":"integer","value":-9223372036854775808},
        {"key":"r","type":"real","value":"nan"},
        {"key":"s","type":"string","value":""},
        {"key":"t","type":"date","value":"2026-01-01T00:00:00.500Z"}])"));
    appOK({"remove", "d"});
    EXPECT_EQ(Json::parse(app({"get", "d"}).out), Json::parse(R"({"key":"d","type":"absent"})"));
}

// The tempo-change notification crosses from the host to a listening app process.
TEST_F(CommandLineTest, TheAppHearsTheTempoChange) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
    appOK({"publish", "--bpm", "120", "--now", now});
    int outPipe[2], errPipe[2];
    ASSERT_EQ(pipe(outPipe), 0);
    ASSERT_EQ(pipe(errPipe), 0);
    const pid_t listener = fork();
    if (listener == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        execl(APP_BINARY, APP_BINARY, "listen", "--count", "2", "--timeout", "20", static_cast<char*>(nullptr));
        // Reached only if `execl` fails. `_exit` ends the child without running the exit handlers
        // or flushing the buffers it copied from the test process.
        _exit(127);
    }
    // The parent has to drop its own write ends, or the reads below would never see end of file,
    // even after the listener exits.
    close(outPipe[1]);
    close(errPipe[1]);
    // Wait until the listener says it is subscribed.
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && read(errPipe[0], &c, 1) == 1) said += c;
    // The loop also ends at end of file, so a listener that died early fails here. Changes sent
    // before it subscribed would not reach it, as the bus does not replay signals.
    ASSERT_NE(said.find("listening"), std::string::npos) << said;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(widgets({"intent", "AdjustBPMMetronomeWidgetIntent", "--delta", "1"}).exitCode, 0);
    }
    // Reads until the listener exits and its end of the pipe closes, after two notifications or
    // its 20-second timeout; only then is it waited for.
    const std::string heard = readAll(outPipe[0]);
    int status = 0;
    waitpid(listener, &status, 0);
    close(outPipe[0]);
    close(errPipe[0]);
    EXPECT_EQ(heard, "com.brisklet.metronome.widget.bpmChanged\ncom.brisklet.metronome.widget.bpmChanged\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CommandLineTest, TheAppFoldsAPracticeRunIntoTheStatistics) {
    appOK({"stats", "set", "2025-06-02=100"});
    appOK({"practice", "start", "--at", "2025-06-02T23:59:30Z", "--time-zone", "UTC"});
    // While the run is live the widget projects it.
    const Json live = Json::parse(
        widgets({"timeline", "MetronomePracticeWidget", "--now", "2025-06-03T00:00:20Z", "--time-zone", "UTC"}).out);
    EXPECT_EQ(live["entries"].size(), 31u);
    // 100 stored, 30 seconds up to midnight and 20 after it: 150.
    EXPECT_EQ(live["entries"][0]["summary"]["totalSeconds"], 100 + 30 + 20);
    appOK({"practice", "stop", "--at", "2025-06-03T00:00:45Z", "--time-zone", "UTC"});
    // The stop splits the run at midnight: 30 seconds join the 100 of the first day, and 45 open
    // the second. The value is compared as text, so key order and spacing count too.
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceStats"}).out)["value"],
              R"({"2025-06-02":130,"2025-06-03":45})");
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceLiveStartedAt"}).out)["type"], "absent");
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceLiveHeartbeatAt"}).out)["type"], "absent");

    // A start stored as an integer counts, as it does for the widget.
    appOK({"set", "metronome.widget.practiceLiveStartedAt", "--integer", "1748995200"}); // 2025-06-04T00:00:00Z
    appOK({"practice", "stop", "--at", "2025-06-04T00:01:00Z", "--time-zone", "UTC"});
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceStats"}).out)["value"],
              R"({"2025-06-02":130,"2025-06-03":45,"2025-06-04":60})");

    // Statistics it cannot read are not overwritten.
    appOK({"set", "metronome.widget.practiceStats", "--data", "[1,2]"});
    appOK({"practice", "start", "--at", "2025-06-03T10:00:00Z"});
    EXPECT_EQ(app({"practice", "stop", "--at", "2025-06-03T10:10:00Z"}).exitCode, 1);
    EXPECT_EQ(Json::parse(app({"get", "metronome.widget.practiceStats"}).out)["value"], "[1,2]");
    expectUsageError(app({"stats", "set", "nonsense"}));
    // Seconds are whole numbers, so a fraction is refused, not rounded.
    expectUsageError(app({"stats", "set", "2025-06-02=1.5"}));
}
