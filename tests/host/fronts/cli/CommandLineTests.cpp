// The command line itself: arguments, errors, help, versions, the store and the installed files it finds.

#include "tests/CommandLineFixture.h"

// Publishes and sends a heartbeat first, so the dump taken next has content that a half-applied
// command would change. The app's bad argument lists must each pass expectUsageError, and the dump
// after them must equal the first, which shows that arguments are refused before the store is
// written. The widgets cases come after that comparison, so for them only the error itself is
// checked.
TEST_F(CommandLineTest, BadArgumentsAreOneLineExitTwoAndTouchNothing) {
    appOK({"publish", "--bpm", "88", "--now", now});
    appOK({"heartbeat", "--at", now});
    const std::string before = dump();
    // Each row breaks one rule. The twenty-digit tempo is larger than 64 bits can hold, so it must
    // be refused and not wrapped or clamped. The heartbeat's date has the right shape but names a
    // day February never has.
    const std::vector<std::vector<std::string>> appCases = {
        {"publish", "--bpm", "1.5"},
        {"publish", "--bpm", "99999999999999999999"},
        {"publish", "--time-signature", "4"},
        {"publish", "--active-preset", "nope"},
        {"publish", "--presets", (dir / "missing.json").string()},
        {"publish", "--playing", "--stopped"},
        {"publish", "--ends-at", "tomorrow"},
        {"publish", "--now", "yesterday"},
        {"heartbeat", "--at", "2026-02-30T00:00:00Z"},
        {"onboarding", "maybe"},
        {"set", "k"},
        {"set", "k", "--integer", "1", "--string", "x"},
        {"set", "k", "--bool", "yes"},
        {"set", "k", "--real", "x"},
        {"frobnicate"},
    };
    for (const auto& args : appCases) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        expectUsageError(app(args));
    }
    // Valid JSON of the wrong shape, next to the table's missing.json, which cannot be opened at
    // all. The stream is a temporary, so it is flushed and closed at the end of this statement,
    // before the app reads the file.
    std::ofstream(dir / "bad.json") << R"([{"id":"x"}])";
    expectUsageError(app({"publish", "--presets", (dir / "bad.json").string()}));
    EXPECT_EQ(dump(), before);

    // Here systemLarge is a real family that this widget does not offer, while huge is no family
    // at all. The last two lists lack the widget's name and the command.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"timeline", "NoSuchWidget"},
                                               {"timeline", "MetronomeControlWidget", "--family", "systemLarge"},
                                               {"timeline", "MetronomeControlWidget", "--family", "huge"},
                                               {"timeline", "MetronomeControlWidget", "--request", "everything"},
                                               {"timeline", "MetronomeControlWidget", "--now", "soon"},
                                               {"timeline"},
                                               {}}) {
        expectUsageError(widgets(args));
    }
}

// Calls runProcess without --store, so the variable is what has to lead the widgets to the folder.
// Finding the 77 published just before ties the reader to that same store.
TEST_F(CommandLineTest, StoreFolderComesFromTheEnvironment) {
    appOK({"publish", "--bpm", "77", "--now", now});
    const auto result = runProcess({WIDGETS_BINARY, "timeline", "MetronomeControlWidget", "--now", now},
                                   {"METRONOME_APP_GROUP_DIR=" + dir.path().string()});
    // An ASSERT, because Json::parse below would throw on output that is not JSON.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["entries"][0]["snapshot"]["bpm"], 77);
}

// A locale of the right shape that neither the texts nor the calendar know is most likely a typo:
// said once, and the command goes on.
TEST_F(CommandLineTest, AnUnknownLocaleIsSaidOnce) {
    // Asked for a timeline and drawn: the calendar is made more than once, the warning said once.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"timeline", "MetronomePracticeWidget", "--locale", "xx_YY"},
          std::vector<std::string>{"render", "MetronomePracticeWidget", "--family", "systemMedium", "--tree",
                                   "--locale", "xx_YY"}}) {
        const auto typo = widgets(args);
        EXPECT_EQ(typo.exitCode, 0) << typo.err;
        // Counting newlines counts messages: a warning repeated for a second calendar would give
        // 2.
        EXPECT_EQ(std::count(typo.err.begin(), typo.err.end(), '\n'), 1) << typo.err;
        EXPECT_NE(typo.err.find(R"(warning: --locale: "xx_YY")"), std::string::npos) << typo.err;
    }
    // By the rule above, a locale is accepted if either the texts or the calendar know it. The
    // codes come with a region and, in the last case, without one.
    for (const char* known : {"de_DE", "he_IL", "sw_KE", "ta"}) {
        const auto result = widgets({"timeline", "MetronomePracticeWidget", "--locale", known});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "") << known;
    }
}

// Asks for help at three depths: the program, a command, and a command inside a group. No store is
// given, so help has to work before there is one, and it goes to standard output with exit code 0.
TEST_F(CommandLineTest, HelpExplainsAndSucceeds) {
    for (const char* binary : {WIDGETS_BINARY, APP_BINARY}) {
        const auto result = runProcess({binary, "--help"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find("--store"), std::string::npos);
    }
    const auto result = runProcess({WIDGETS_BINARY, "timeline", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("--family"), std::string::npos);
    // Each command's help lists the program's options it takes too, with the store's fallback.
    for (const auto& command : std::vector<std::vector<std::string>>{{WIDGETS_BINARY, "render", "--help"},
                                                                     {WIDGETS_BINARY, "tap", "--help"},
                                                                     {WIDGETS_BINARY, "activity", "render", "--help"},
                                                                     {APP_BINARY, "stats", "set", "--help"}}) {
        const auto help = runProcess(command);
        EXPECT_EQ(help.exitCode, 0) << help.err;
        for (const char* option : {"--store", "--now", "--time-zone", "--locale", "~/.local/share"}) {
            EXPECT_NE(help.out.find(option), std::string::npos) << command[1] << " " << option;
        }
    }
}

// With $METRONOME_TRACE set, the way a change travels is stamped on standard error; else nothing.
TEST_F(CommandLineTest, TracesOnlyWhenAsked) {
    // One argument list serves both runs, so the variable is the only difference between them.
    const std::vector<std::string> publish{APP_BINARY, "--store", dir.path().string(), "publish", "--bpm", "90"};
    const auto quiet = runProcess(publish);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("trace "), std::string::npos) << quiet.err;
    const auto traced = runProcess(publish, {"METRONOME_TRACE=1"});
    ASSERT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_NE(traced.err.find("trace metronome-app "), std::string::npos) << traced.err;
    // The newline in the pattern requires the stamp to end its line.
    EXPECT_NE(traced.err.find(" written\n"), std::string::npos) << traced.err;
}

TEST_F(CommandLineTest, VersionsArePrinted) {
    // Only the first element names std::pair, and the braces after it take the type deduced from
    // it. That deduction turns the literals into plain pointers, so names of 17 and 13 characters
    // fit one type.
    for (const auto& [binary, name] : {std::pair{WIDGETS_BINARY, "metronome-widgets"}, {APP_BINARY, "metronome-app"}}) {
        const auto result = runProcess({binary, "--version"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, std::string(name) + " " + METRONOME_VERSION + "\n");
        EXPECT_EQ(result.err, "");
    }
}

// Compares whole messages. A mistyped word inside a group is reported with the group's name and
// points to the group's help: "practice stat" leads to "see practice --help", not to the
// program's. The dumps on both sides show that the mistyped publish wrote nothing.
TEST_F(CommandLineTest, AMistypedCommandIsNamed) {
    appOK({"publish", "--bpm", "88", "--now", now});
    const std::string before = dump();
    struct Case {
        const char* binary;
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        {WIDGETS_BINARY,
         {"rendr", "MetronomeControlWidget"},
         "metronome-widgets: error: unknown command \"rendr\" (see --help)"},
        {WIDGETS_BINARY,
         {"activity", "rendr"},
         "metronome-widgets: error: unknown command \"activity rendr\" (see activity --help)"},
        {WIDGETS_BINARY, {"--frobnicate"}, "metronome-widgets: error: unknown option \"--frobnicate\" (see --help)"},
        {APP_BINARY, {"publsh", "--bpm", "90"}, "metronome-app: error: unknown command \"publsh\" (see --help)"},
        {APP_BINARY,
         {"practice", "stat"},
         "metronome-app: error: unknown command \"practice stat\" (see practice --help)"},
        // Nothing at all is still what it was.
        {APP_BINARY, {}, "metronome-app: error: A subcommand is required (see --help)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = base(c.binary);
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runProcess(args);
        SCOPED_TRACE(c.said);
        expectUsageError(result);
        // Equality with one newline added also rules out a usage text after the message.
        EXPECT_EQ(result.err, c.said + "\n");
    }
    EXPECT_EQ(dump(), before);
}

// Each case sets one variable. The first names the real resources and must succeed, so the later
// failures come from the bad paths and not from setting a variable. Those failures exit with 1,
// since the arguments themselves are correct.
TEST_F(CommandLineTest, TheEnvironmentNamesOtherModulesAndResources) {
    const std::vector<std::string> render = {"render", "MetronomeControlWidget", "--family", "systemSmall",
                                             "--out",  (dir / "x.png").string()};
    struct Case {
        std::vector<std::string> args;
        std::string environment;
        int exitCode;
        std::string said;
    };
    const std::vector<Case> cases = {
        {render, "METRONOME_RESOURCES_DIR=" RESOURCES_DIR, 0, ""},
        {render, "METRONOME_RESOURCES_DIR=" + (dir / "nowhere").string(), 1, "no resources in"},
        {render, "WIDGET_RENDER_MODULE=" + (dir / "nothing.so").string(), 1, "cannot load the renderer"},
        {{"widgets"}, "METRONOME_RESOURCES_DIR=" + (dir / "nowhere").string(), 1, "no resources in"},
        {{"serve", "--port", "0"},
         "WIDGET_HTTP_MODULE=" + (dir / "nothing.so").string(),
         1,
         "cannot load the HTTP server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        // The first case draws this file. Left in place, it would make the next, failing case look
        // as if it had drawn something.
        std::filesystem::remove(dir / "x.png");
        auto args = base(WIDGETS_BINARY);
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runProcess(args, {c.environment});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.exitCode == 0) continue;
        // A failure is one line naming what is missing, and draws nothing.
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        // The first newline must be the last byte, so there is exactly one line. On empty text
        // both sides would be npos and agree, which is why the search for c.said has to stand
        // beside it.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    }
}
