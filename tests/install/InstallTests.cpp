// The programs as installed: `cmake --install` into a fresh prefix and nothing else, run from
// another folder with nothing pointing them back at the build.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/foundation/Json.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using platform::json::Json;
using namespace std::chrono_literals;

namespace {

// Reads the whole file as bytes, NUL bytes included, so it serves for pictures and programs as
// well as text. A file that cannot be opened gives an empty string, which then fails a comparison
// with an expected beginning.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The install is made once for the whole suite and shared, while each test gets its own working
// folder and store. Tests should therefore only read under `prefix()` and write under `elsewhere`.
class InstalledTest : public ::testing::Test {
protected:
    // Empty until `SetUpTestSuite` has run, so `prefix()` and `program()` may be called only from
    // then until the suite is torn down.
    static inline std::unique_ptr<TempDir> root;
    // Kept so that `SetUp` can report a failed install, with its output, in each test that depends
    // on it.
    static inline ProcessResult install;

    static std::filesystem::path prefix() { return root->path() / "prefix"; }
    static std::string program(const std::string& name) { return (prefix() / "bin" / name).string(); }

    static void SetUpTestSuite() {
        root = std::make_unique<TempDir>();
        install = runProcess({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix().string()});
    }
    // Ends the folder's life with the suite's last test rather than leaving it to the destruction
    // of statics at exit.
    static void TearDownTestSuite() { root.reset(); }

    // A member and not a static: GoogleTest builds a new fixture object for each test, so no test
    // sees another's files.
    TempDir elsewhere;

    void SetUp() override {
        // A fatal failure in `SetUp` keeps the test's body from running, so no test goes on with
        // half an install.
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
        for (const char* name :
             {"WIDGET_RENDER_MODULE", "WIDGET_HTTP_MODULE", "WIDGET_JSON_MODULE", "METRONOME_RESOURCES_DIR"}) {
            // The programs started below inherit this process's environment. A variable left over
            // from a development shell could lead them to modules or resources outside the prefix
            // and hide a file missing from the install.
            unsetenv(name);
        }
        // A store and Live Activity of the test's own, not the user's.
        setenv("METRONOME_APP_GROUP_DIR", (elsewhere / "group").c_str(), 1);
        setenv("METRONOME_STATE_DIR", (elsewhere / "state").c_str(), 1);
        // Relative names such as "x.png" now land in the test's own folder, which is where the
        // checks look for them.
        std::filesystem::current_path(elsewhere.path());
    }
};

TEST_F(InstalledTest, TheProgramsRunFromAnotherFolder) {
    // Started through a link in another folder, a program still finds what was installed with it.
    std::filesystem::create_directory(elsewhere / "bin");
    // The link has another name and no `lib` or `share` folder beside it, so the program has to
    // follow the link to its real place to find its modules.
    std::filesystem::create_symlink(program("metronome-widgets"), elsewhere / "bin" / "linked-widgets");
    // The eight bytes each PNG file starts with. "P" is no hexadecimal digit, so the escape ends
    // after `89`.
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    // `check` runs only after the program has exited with 0, so it can take the output or the
    // written file as complete.
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::function<void(const ProcessResult&)> check;
    };
    const std::vector<Case> cases = {
        {program("metronome-widgets"),
         {"render", "MetronomeControlWidget", "--family", "systemMedium", "--out", "x.png"},
         [&](const ProcessResult&) { EXPECT_EQ(fileText(elsewhere / "x.png").substr(0, 8), png); }},
        {(elsewhere / "bin" / "linked-widgets").string(),
         {"render", "MetronomePresetsWidget", "--family", "systemLarge", "--out", "linked.png"},
         [&](const ProcessResult&) { EXPECT_EQ(fileText(elsewhere / "linked.png").substr(0, 8), png); }},
        // The bundle's texts come from the installed string tables.
        {program("metronome-widgets"),
         {"widgets"},
         [](const ProcessResult& r) { EXPECT_EQ(Json::parse(r.out)[0]["displayName"]["text"], "Metronome"); }},
        {program("metronome-app"),
         {"--help"},
         [](const ProcessResult& r) { EXPECT_NE(r.out.find("Usage:"), std::string::npos); }},
        {program("metronome-widgets"),
         {"--version"},
         [](const ProcessResult& r) {
             // Compared as a whole, so anything printed besides the one version line fails.
             EXPECT_EQ(r.out, std::string("metronome-widgets ") + METRONOME_VERSION + "\n");
         }},
        {program("metronome-app"),
         {"--version"},
         [](const ProcessResult& r) { EXPECT_EQ(r.out, std::string("metronome-app ") + METRONOME_VERSION + "\n"); }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.program + " " + c.args.front());
        const auto result = runProcess(args);
        // Ends the whole test at the first program that fails, as `check` would otherwise read a
        // picture or JSON that was never written.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        c.check(result);
    }
}

// Port 0 lets the system choose a free port, so parallel runs do not collide. The real port is
// known only from the first line the server prints, which must be read before a client can
// connect.
TEST_F(InstalledTest, TheLivePageIsServedWithTheInstalledModuleAndPage) {
    ChildProcess serve({program("metronome-widgets"), "serve", "--port", "0", "--commands", "--place",
                        "MetronomeControlWidget:systemSmall"});
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address && address->starts_with("http://127.0.0.1:")) << address.value_or("nothing");
    // The port follows the last colon, as the one after "http" comes first. `stoi` stops at the
    // first character that is no digit, so an address ending in ":40123/" gives 40123.
    httplib::Client client("127.0.0.1", std::stoi(address->substr(address->rfind(':') + 1)));
    client.set_read_timeout(10s);
    const auto page = client.Get("/");
    // The result is empty when the request itself failed, so it must be tested before
    // `page->status` is read.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("session-token"), std::string::npos);
    // Asks for the widget and family placed on the command line above. A picture needs the
    // installed render module as well as the server's.
    const auto picture = client.Get("/api/picture?kind=MetronomeControlWidget&family=systemSmall");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    // The server takes commands on its input because of `--commands`. An exit code of 0 shows that
    // it ended by itself within the time given.
    serve.writeLine("quit");
    EXPECT_EQ(serve.wait(10s), 0);
}

// A tap with no app running: a session bus that knows the installed service starts the installed
// app, which plays on the store the tap came from.
TEST_F(InstalledTest, TheBusStartsTheInstalledAppForATap) {
    {
        // The inner block closes the file, and so writes it out, before the daemon reads it.
        std::ofstream config(elsewhere / "bus.conf");
        // The daemon makes up its own socket under /tmp, and the only service folder it is given
        // is the installed one, so a service of the user's own session cannot answer the tap.
        config << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
               << "<servicedir>" << (prefix() / "share/dbus-1/services").string() << "</servicedir>"
               << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                  "eavesdrop=\"true\"/>"
               << "<allow own=\"*\"/></policy>"
               << "</busconfig>\n";
    }
    // `--nofork` keeps the daemon a child of this test, and `--print-address=1` writes the chosen
    // address to its standard output, where `readLine` picks it up.
    ChildProcess daemon({"/usr/bin/dbus-daemon", "--config-file=" + (elsewhere / "bus.conf").string(), "--nofork",
                         "--print-address=1"});
    const auto address = daemon.readLine(10s);
    ASSERT_TRUE(address && !address->empty()) << "no dbus-daemon";
    const std::vector<std::string> bus{"DBUS_SESSION_BUS_ADDRESS=" + *address};
    // This and the next command bring the store to a known state, onboarded and stopped. Only then
    // does finding it playing at the end show that the tap had an effect.
    ASSERT_EQ(runProcess({program("metronome-app"), "onboarding", "done"}).exitCode, 0);
    ASSERT_EQ(runProcess({program("metronome-app"), "publish", "--stopped"}).exitCode, 0);
    // The bus address goes to this command alone, so the app can be started only on the private
    // bus.
    const auto tap = runProcess(
        {program("metronome-widgets"), "tap", "MetronomeControlWidget", "--family", "systemSmall", "--at", "79,110"},
        bus);
    ASSERT_EQ(tap.exitCode, 0) << tap.err;
    EXPECT_EQ(Json::parse(tap.out)["handedToApp"], true) << tap.out;
    // The dump shows the state as JSON inside a JSON string, so its quotes come escaped; the raw
    // string therefore looks for the backslashes too.
    const auto dump = runProcess({program("metronome-app"), "dump"});
    EXPECT_NE(dump.out.find(R"(\"isPlaying\":true)"), std::string::npos) << dump.out;
}

TEST_F(InstalledTest, EverythingIsInstalledAndNothingNamesTheBuild) {
    for (const char* file :
         {"bin/metronome-widgets", "bin/metronome-app", "lib/metronome-widgets/libplatform_render.so",
          "lib/metronome-widgets/libplatform_http_server.so",
          "share/metronome-widgets/resources/Strings/Localizable.xcstrings",
          "share/metronome-widgets/resources/Assets.xcassets/Contents.json",
          "share/metronome-widgets/resources/Symbols/play.fill.svg",
          "share/metronome-widgets/resources/page/index.html", "share/applications/metronome-app.desktop",
          "share/man/man1/metronome-widgets.1", "share/man/man1/metronome-app.1",
          "share/bash-completion/completions/metronome-widgets", "share/bash-completion/completions/metronome-app",
          "share/dbus-1/services/com.brisklet.metronome.App.service"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix() / file)) << file;
    }
    // The session bus starts the installed app.
    EXPECT_NE(fileText(prefix() / "share/dbus-1/services/com.brisklet.metronome.App.service")
                  .find("Exec=" + (prefix() / "bin/metronome-app").string() + " run --activated\n"),
              std::string::npos);
    // Skipping leaves the test here, after the checks of the files and the service, which hold for
    // both kinds of build. Only the search for build paths is left out.
    if (!RELEASE_BUILD) GTEST_SKIP() << "a debug build names its sources in its debug information and assertions";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix())) {
        if (!entry.is_regular_file()) continue;
        // Programs and libraries are searched along with text files: a `std::string` search does
        // not stop at NUL bytes.
        const std::string text = fileText(entry.path());
        EXPECT_EQ(text.find(BUILD_DIR), std::string::npos) << entry.path();
        EXPECT_EQ(text.find(SOURCE_DIR), std::string::npos) << entry.path();
    }
}

// What bash offers, sorted, with the installed completion loaded, for a command line being typed
// (the last word the one completed).
std::vector<std::string> completions(const std::filesystem::path& script, const std::vector<std::string>& words) {
    // Bash gets the script's path as `$0`. `complete -p` prints how the command was registered,
    // and `sed` takes from it the word after `-F`, so the test need not know the completion
    // function's name.
    std::string line = "source \"$0\" && f=$(complete -p " + words[0] + " | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')";
    line += " && COMP_WORDS=(";
    // Words are put in single quotes, so they must contain none themselves. The quotes also keep
    // an empty last word as an element of its own.
    for (const auto& word : words) line += " '" + word + "'";
    // Sets by hand what an interactive shell would: for "metronome-widgets", "ren" the index is 1,
    // the word being typed.
    line += ") && COMP_CWORD=" + std::to_string(words.size() - 1) + " && \"$f\" && printf '%s\\n' \"${COMPREPLY[@]}\"";
    const auto result = runProcess({"/bin/bash", "-c", line, script.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> offered;
    std::istringstream lines(result.out);
    for (std::string word; std::getline(lines, word);) {
        // With nothing offered, `printf` still prints one empty line, which must not count as an
        // offer.
        if (!word.empty()) offered.push_back(word);
    }
    // Sorting makes the order in which the script offers words irrelevant, but the expected lists
    // must be written sorted too: "--time-zone" before "--tint".
    std::sort(offered.begin(), offered.end());
    return offered;
}

TEST_F(InstalledTest, TheCompletionsAndManPagesFollowTheCommandLines) {
    const auto completionsOf = [&](const std::string& name) {
        return prefix() / "share/bash-completion/completions" / name;
    };
    using Words = std::vector<std::string>;
    const std::vector<std::pair<Words, Words>> cases = {
        {{"metronome-widgets", "ren"}, {"render"}},
        {{"metronome-widgets", "--store", "/tmp", "act"}, {"activity"}},
        {{"metronome-widgets", "activity", "render", "--pre"}, {"--presentation"}},
        // The program's own options also follow a command.
        {{"metronome-widgets", "render", "MetronomeControlWidget", "--ti"}, {"--time-zone", "--tint"}},
        // An option's value is left to the shell (a file name).
        {{"metronome-widgets", "render", "--out", ""}, {}},
        {{"metronome-app", "practice", ""}, {"start", "stop"}},
        {{"metronome-app", "--vers"}, {"--version"}},
    };
    for (const auto& [words, offered] : cases) {
        SCOPED_TRACE(words.back());
        // The first word serves twice, as the name of the completion file and as the command whose
        // completion is asked for.
        EXPECT_EQ(completions(completionsOf(words[0]), words), offered);
    }

    const std::string widgetsPage = fileText(prefix() / "share/man/man1/metronome-widgets.1");
    // Searching backwards from position 0 can match only at the very start, so the title must be
    // the page's first text. Hyphens are escaped in the page's source, hence the `\\-` in the
    // expected strings.
    EXPECT_EQ(widgetsPage.rfind(".TH METRONOME\\-WIDGETS 1", 0), 0u);
    for (const char* expected :
         {".SS \"metronome\\-widgets render [OPTIONS] KIND\"", ".SS \"metronome\\-widgets activity render",
          ".B \\-\\-family F", ".B \\-\\-version"}) {
        EXPECT_NE(widgetsPage.find(expected), std::string::npos) << expected;
    }
    const std::string appPage = fileText(prefix() / "share/man/man1/metronome-app.1");
    EXPECT_NE(appPage.find(".SS \"metronome\\-app practice start"), std::string::npos);
    // Each page's guide is the program's page of docs/: its sections, its words.
    for (const char* expected : {".SH THE LIVE PAGE", ".SH THE HOST OVER TIME", "Numbers are never cut."}) {
        EXPECT_NE(widgetsPage.find(expected), std::string::npos) << expected;
    }
    EXPECT_NE(appPage.find(".SH THE APP IN THE FOREGROUND"), std::string::npos);
}

} // namespace
