// `metronome-widgets serve`: the live page's server, spoken to over HTTP as a browser would.

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/Json.h"
#include "tests/PrivateBus.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

using platform::json::Json;
using namespace std::chrono_literals;

namespace {

// Each test runs the real binaries on one store: app() fills it and checks the result, widgets()
// only builds the arguments, and the test then starts the server itself as a ChildProcess or with
// runProcess. Both pass the same --store, so the server shows what the app has published.
class ServeCommandTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each TEST_F, so every test has a directory of its
    // own for the store and the state.
    TempDir dir;

    // Set in the test's own process for the programs it starts to inherit, so it has to come
    // before the first of them. The 1 replaces the value an earlier test left.
    void SetUp() override { setenv("METRONOME_STATE_DIR", (dir / "state").c_str(), 1); }

    // The global options go in front of the subcommand: {"serve", "--port", "0"} becomes the
    // binary, --store DIR, --time-zone UTC, serve, --port 0. The fixed zone keeps the machine's
    // own out of the results.
    std::vector<std::string> widgets(std::vector<std::string> args) const {
        args.insert(args.begin(), {WIDGETS_BINARY, "--store", dir.path().string(), "--time-zone", "UTC"});
        return args;
    }
    // Returns nothing because ASSERT_EQ returns from the function it stands in. A failure
    // therefore ends this helper and marks the test as failed, but the calling test goes on to its
    // next line.
    void app(std::vector<std::string> args) {
        args.insert(args.begin(), {APP_BINARY, "--store", dir.path().string()});
        const auto result = runProcess(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
};

// "http://127.0.0.1:PORT/" as serve prints it: the port.
int portOf(const std::string& address) {
    const auto colon = address.rfind(':');
    return std::stoi(address.substr(colon + 1));
}

// The session's token, as the page gives it to its script; empty when the page has none.
std::string tokenOf(const std::string& page) {
    const std::string marker = "name=\"session-token\" content=\"";
    const auto mark = page.find(marker);
    return mark == std::string::npos ? std::string() : page.substr(mark + marker.size(), 32);
}

// The token of the page `client` is connected to, as its page gives it; empty without one.
std::string pageToken(httplib::Client& client) {
    const auto page = client.Get("/");
    return page ? tokenOf(page->body) : std::string();
}

// A plain TCP connection to the page's port.
int connectTo(int port) {
    // The caller owns the descriptor returned and closes it; -1 means that no connection was made,
    // and then nothing is left open.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What a connection receives for `span`, and whether the server closed it meanwhile.
std::pair<std::string, bool> receiveFor(int fd, std::chrono::milliseconds span) {
    // Collects until the span is over or the connection ends, whichever comes first, and leaves
    // closing the descriptor to the caller.
    std::string got;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waits 50 ms at most, so the deadline is looked at again even when nothing arrives. A
        // timeout (0) and an interrupted poll (-1) both just go round again.
        if (poll(&p, 1, 50) != 1) continue;
        char buffer[4096];
        const auto n = read(fd, buffer, sizeof buffer);
        // Zero is an orderly close by the peer; an error such as a reset counts as closed too.
        // What came before it is still returned.
        if (n <= 0) return {got, true};
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return {got, false};
}

TEST_F(ServeCommandTest, ServesThePageItsPicturesAndTapsWithTheSessionsToken) {
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped", "--sample-presets"});
    ChildProcess serve(
        widgets({"serve", "--port", "0", "--commands", "--place", "MetronomeControlWidget:systemMedium"}));
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address && address->starts_with("http://127.0.0.1:")) << address.value_or("nothing");
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);

    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const std::string token = tokenOf(page->body);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

    const auto state = client.Get("/api/state");
    ASSERT_TRUE(state && state->status == 200);
    const Json placed = Json::parse(state->body)["widgets"];
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]["family"], "systemMedium");

    // On the smallest iPhone at its scale: 321 × 148 points, two pixels a point.
    const auto picture =
        client.Get("/api/picture?kind=MetronomeControlWidget&family=systemMedium&device=iphone-se&mode=accented");
    ASSERT_TRUE(picture && picture->status == 200) << (picture ? picture->body : "no answer");
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->get_header_value("X-Size"), "321x148");
    EXPECT_EQ(picture->body.substr(1, 3), "PNG");
    const auto width =
        (static_cast<unsigned char>(picture->body[18]) << 8) | static_cast<unsigned char>(picture->body[19]);
    EXPECT_EQ(width, 642);
    // The same picture again, "from" itself or from one it never drew: nothing to animate.
    const std::string serial = picture->get_header_value("X-Picture");
    ASSERT_FALSE(serial.empty());
    for (const std::string& from : {serial, std::string("999999"), std::string("x")}) {
        const auto again = client.Get(
            "/api/picture?kind=MetronomeControlWidget&family=systemMedium&device=iphone-se&mode=accented&from=" + from);
        ASSERT_TRUE(again && again->status == 200) << from;
        EXPECT_EQ(again->get_header_value("Content-Type"), "image/png") << from;
        EXPECT_FALSE(again->has_header("X-Transition")) << from;
    }

    // Bad views are refused with what is wrong; nothing outside the page's own files is served.
    for (const char* bad : {"/api/picture?kind=MetronomeControlWidget&family=systemMedium&device=nokia",
                            "/api/picture?kind=MetronomeControlWidget&family=systemMedium&mode=sepia",
                            "/api/picture?kind=MetronomeControlWidget&family=systemMedium&at=yesterday",
                            "/api/picture?kind=MetronomeControlWidget&family=systemMedium&reduceMotion=maybe",
                            "/api/picture?kind=MetronomeControlWidget&family=systemLarge",
                            "/api/picture?kind=LiveActivity&presentation=lockScreen", "/api/state?locale=../../etc"}) {
        const auto refused = client.Get(bad);
        ASSERT_TRUE(refused) << bad;
        EXPECT_EQ(refused->status, 400) << bad;
    }
    for (const char* absent : {"/index.html", "/../resources/page/page.js", "/etc/passwd"}) {
        const auto missing = client.Get(absent);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404) << absent;
    }

    // A tap on the "+": only with the token, and only from the page's own origin.
    const std::string tap = R"({"kind":"MetronomeControlWidget","family":"systemMedium","at":[79,114]})";
    EXPECT_EQ(client.Post("/api/tap", tap, "application/json")->status, 403);
    EXPECT_EQ(client.Post("/api/tap", {{"X-Session-Token", std::string(32, '0')}}, tap, "application/json")->status,
              403);
    EXPECT_EQ(
        client
            .Post("/api/tap", {{"X-Session-Token", token}, {"Origin", "http://evil.example"}}, tap, "application/json")
            ->status,
        403);
    EXPECT_EQ(client.Get("/api/state", {{"Host", "evil.example:" + std::to_string(portOf(*address))}})->status, 403);
    const auto tapped = client.Post("/api/tap", {{"X-Session-Token", token}}, tap, "application/json");
    ASSERT_TRUE(tapped);
    ASSERT_EQ(tapped->status, 200) << tapped->body;
    const Json event = Json::parse(tapped->body);
    EXPECT_EQ(event["intent"], "AdjustBPMMetronomeWidgetIntent");
    EXPECT_EQ(event["parameters"]["delta"], 1);
    // A body larger than any tap is refused unread.
    const auto large =
        client.Post("/api/tap", {{"X-Session-Token", token}}, std::string(100'000, ' ') + tap, "application/json");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);

    // "quit" on standard input ends it cleanly.
    serve.writeLine("quit");
    EXPECT_EQ(serve.wait(10s), 0);
}

// The reader thread holds the stream open and ends the server from inside its own callback, while
// the main thread waits for the process. The test thus covers both the first events and the
// stream's end at shutdown.
TEST_F(ServeCommandTest, TheEventStreamCarriesTheSessionsEventsAndEndsWithTheSession) {
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped"});
    ChildProcess serve(widgets({"serve", "--port", "0", "--place", "MetronomeControlWidget:systemSmall"}));
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    // Written by the reader thread and read here only after join(), so it needs no lock.
    std::string received;
    bool ended = false;
    std::thread reader([&] {
        // Get does not return until the stream is over. The callback runs for each piece of data,
        // and an event may be split between two pieces, so the search goes over everything
        // received so far.
        client.Get("/api/events", [&](const char* data, std::size_t length) {
            received.append(data, length);
            // Once it has what the session did first, the session is ended by its process id.
            if (received.find("\"event\":\"show\"") != std::string::npos && !ended) {
                // The text found stays in `received`, so without this flag each later piece would
                // send the signal again.
                ended = true;
                kill(serve.pid(), SIGTERM);
            }
            // Returning true keeps the client reading, so it is the server that has to end the
            // stream.
            return true;
        });
    });
    // First the process, then the thread: the server's exit closes the stream, which lets Get
    // return and the join finish.
    EXPECT_EQ(serve.wait(10s), 0);
    reader.join();
    EXPECT_NE(received.find("data: {\"at\":"), std::string::npos) << received;
    EXPECT_NE(received.find("\"event\":\"request\""), std::string::npos);
    EXPECT_NE(received.find("\"version\":"), std::string::npos);
}

// A stream opened once the session has begun starts with the events kept from before it, marked
// as history (a page lists them but does not announce them); what happens after comes unmarked.
TEST_F(ServeCommandTest, AStreamOpenedLateHearsWhatCameBeforeAsHistory) {
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped"});
    ChildProcess serve(widgets({"serve", "--port", "0", "--place", "MetronomeControlWidget:systemMedium"}));
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const std::string token = pageToken(client);
    ASSERT_FALSE(token.empty());
    // The session has shown the widget's entry, and so told of it, once its state says so.
    const auto shown = [&] {
        const auto state = client.Get("/api/state");
        return state && state->status == 200 && !Json::parse(state->body)["widgets"][0]["shown"].is_null();
    };
    for (int i = 0; i < 500 && !shown(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(shown());

    std::mutex mutex;
    std::string received;
    const auto has = [&](const char* text) {
        const std::lock_guard lock(mutex);
        return received.find(text) != std::string::npos;
    };
    httplib::Client streaming("127.0.0.1", portOf(*address));
    streaming.set_read_timeout(10s);
    std::thread reader([&] {
        streaming.Get("/api/events", [&](const char* data, std::size_t length) {
            const std::lock_guard lock(mutex);
            received.append(data, length);
            return received.find("\"event\":\"tap\"") == std::string::npos;
        });
    });
    for (int i = 0; i < 500 && !has("\"event\":\"show\""); ++i) std::this_thread::sleep_for(10ms);
    const std::string tap = R"({"kind":"MetronomeControlWidget","family":"systemMedium","at":[79,114]})";
    const auto tapped = client.Post("/api/tap", {{"X-Session-Token", token}}, tap, "application/json");
    const bool answered = tapped && tapped->status == 200;
    // Without a tap to hear, the stream ends with the session.
    if (!answered) kill(serve.pid(), SIGTERM);
    reader.join();
    ASSERT_TRUE(answered) << (tapped ? tapped->body : "no answer");
    kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(10s), 0);

    // The type (empty: a plain message) of the first event of each kind; a reload may come
    // later, as it happens.
    std::map<std::string, std::string> types;
    for (std::size_t at = 0, end; (end = received.find("\n\n", at)) != std::string::npos; at = end + 2) {
        const std::string block = received.substr(at, end - at);
        const auto data = block.find("data: ");
        if (data == std::string::npos) continue;
        const Json event = Json::parse(block.substr(data + 6));
        types.try_emplace(event["event"].get<std::string>(), block.starts_with("event: history\n") ? "history" : "");
    }
    EXPECT_EQ(types["request"], "history") << received;
    EXPECT_EQ(types["show"], "history") << received;
    ASSERT_TRUE(types.contains("tap")) << received;
    EXPECT_EQ(types["tap"], "") << received;
}

// An app that hangs (stopped, still owning its name on the bus): a tap handed to it is answered
// when the app's time has run out, and the page goes on answering meanwhile.
TEST_F(ServeCommandTest, AHungAppDoesNotHangThePage) {
    PrivateBus bus("no-services");
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped"});
    ChildProcess hung({APP_BINARY, "--store", dir.path().string(), "run", "--no-input"}, bus.environment());
    ASSERT_TRUE(hung.readLine(10s));
    kill(hung.pid(), SIGSTOP);
    ChildProcess serve(widgets({"serve", "--port", "0", "--place", "MetronomeControlWidget:systemSmall"}),
                       bus.environment());
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const std::string token = pageToken(client);
    ASSERT_FALSE(token.empty());

    int tapStatus = 0;
    std::string tapBody;
    std::thread tapper([&] {
        httplib::Client own("127.0.0.1", portOf(*address));
        own.set_read_timeout(10s);
        const auto tapped =
            own.Post("/api/tap", {{"X-Session-Token", token}},
                     R"({"kind":"MetronomeControlWidget","family":"systemSmall","at":[79,110]})", "application/json");
        if (tapped) {
            tapStatus = tapped->status;
            tapBody = tapped->body;
        }
    });
    std::this_thread::sleep_for(200ms);
    const auto begun = std::chrono::steady_clock::now();
    const auto state = client.Get("/api/state");
    const auto took = std::chrono::steady_clock::now() - begun;
    tapper.join();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    EXPECT_LT(took, 500ms) << "the session answered while the app did not";
    ASSERT_EQ(tapStatus, 200) << tapBody;
    const Json event = Json::parse(tapBody);
    EXPECT_EQ(event["handedToApp"], false) << event;
    EXPECT_NE(event["error"].get<std::string>().find("did not answer"), std::string::npos) << event;

    // Told to stop while a tap waits for the app, the server does not wait for it.
    std::thread waiting([&] {
        httplib::Client own("127.0.0.1", portOf(*address));
        own.set_read_timeout(10s);
        own.Post("/api/tap", {{"X-Session-Token", token}},
                 R"({"kind":"MetronomeControlWidget","family":"systemSmall","at":[79,110]})", "application/json");
    });
    std::this_thread::sleep_for(300ms);
    const auto told = std::chrono::steady_clock::now();
    kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - told, 1s);
    waiting.join();

    // Woken once the host's time for them is over, the app performs neither tap: the host gave up
    // on both and said so.
    std::this_thread::sleep_for(1s);
    kill(hung.pid(), SIGCONT);
    std::this_thread::sleep_for(500ms);
    kill(hung.pid(), SIGTERM);
    std::string lines;
    while (const auto line = hung.readLine(5s)) lines += *line + "\n";
    hung.wait(10s);
    EXPECT_EQ(lines.find(R"("did":"intent")"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(R"("did":"play")"), std::string::npos) << lines;
}

// A play handed to an app that could not save it (another writer holds the store): the page's
// answer, and its event stream's tap, say so, never that it was done.
TEST_F(ServeCommandTest, ATapTheAppCouldNotSaveIsAnsweredSo) {
    PrivateBus bus("no-services");
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped"});
    ChildProcess running({APP_BINARY, "--store", dir.path().string(), "run", "--for", "60"}, bus.environment());
    ASSERT_TRUE(running.readLine(10s));
    ChildProcess serve(widgets({"serve", "--port", "0", "--events", "--place", "MetronomeControlWidget:systemSmall"}),
                       bus.environment());
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const std::string token = pageToken(client);
    ASSERT_FALSE(token.empty());

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "group.com.brisklet.metronome.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A write the app waited for in vain first: the next ones fail at once.
    running.writeLine(R"({"bpm":121})");
    while (const auto line = running.readLine(10s)) {
        if (line->find(R"("did":"tempo")") != std::string::npos) break;
    }
    const auto tapped =
        client.Post("/api/tap", {{"X-Session-Token", token}},
                    R"({"kind":"MetronomeControlWidget","family":"systemSmall","at":[79,110]})", "application/json");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_TRUE(tapped);
    ASSERT_EQ(tapped->status, 200) << tapped->body;
    const Json answer = Json::parse(tapped->body);
    EXPECT_EQ(answer["handedToApp"], true) << answer;
    EXPECT_NE(answer.value("error", "").find("could not save it"), std::string::npos) << answer;
    std::optional<Json> printed;
    while (const auto line = serve.readLine(10s)) {
        const Json j = Json::parse(*line);
        if (j.value("event", "") == "tap") {
            printed = j;
            break;
        }
    }
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->value("error", ""), answer.value("error", ""));
    kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(10s), 0);
    kill(running.pid(), SIGTERM);
    EXPECT_EQ(running.wait(10s), 0);
}

// Twenty taps handed to an app that hangs are all in flight at once, each waiting for the app
// without holding a thread: meanwhile a tap that opens a URL (handed to the same app), a picture
// and the state are each answered before any of the twenty is.
TEST_F(ServeCommandTest, TapsWaitingForAHungAppHoldNoThreadNorTheSession) {
    PrivateBus bus("no-services");
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped"});
    ChildProcess hung({APP_BINARY, "--store", dir.path().string(), "run", "--no-input"}, bus.environment());
    ASSERT_TRUE(hung.readLine(10s));
    kill(hung.pid(), SIGSTOP);
    ChildProcess serve(widgets({"serve", "--port", "0", "--place", "MetronomeControlWidget:systemSmall"}),
                       bus.environment());
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    const int port = portOf(*address);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10s);
    const std::string token = pageToken(client);
    ASSERT_FALSE(token.empty());
    const auto tapAt = [&](httplib::Client& on, const char* at) {
        return on.Post("/api/tap", {{"X-Session-Token", token}},
                       std::string(R"({"kind":"MetronomeControlWidget","family":"systemSmall","at":)") + at + "}",
                       "application/json");
    };

    // Each answer takes the next number, in the order they come.
    std::atomic<int> answers = 0;
    struct Tapped {
        int status = 0, order = 0;
        std::string body;
    };
    std::vector<Tapped> taps(20);
    std::vector<std::thread> tappers;
    for (auto& tap : taps) {
        tappers.emplace_back([&, &tap = tap] {
            httplib::Client own("127.0.0.1", port);
            own.set_read_timeout(10s);
            const auto answer = tapAt(own, "[79,110]");
            tap.order = ++answers;
            if (answer) {
                tap.status = answer->status;
                tap.body = answer->body;
            }
        });
    }
    // Given time to be handed to the app (a second before it runs out).
    std::this_thread::sleep_for(300ms);
    const auto opened = tapAt(client, "[5,5]");
    const int openedOrder = ++answers;
    const auto picture = client.Get("/api/picture?kind=MetronomeControlWidget&family=systemSmall");
    const int pictureOrder = ++answers;
    const auto state = client.Get("/api/state");
    const int stateOrder = ++answers;
    for (auto& tapper : tappers) tapper.join();
    kill(hung.pid(), SIGCONT);

    ASSERT_TRUE(opened && picture && state);
    EXPECT_EQ(opened->status, 200) << opened->body;
    EXPECT_NE(opened->body.find("\"url\":\"metronome://main"), std::string::npos) << opened->body;
    EXPECT_EQ(picture->status, 200) << picture->body;
    EXPECT_EQ(state->status, 200) << state->body;
    int firstTap = 0;
    for (const auto& tap : taps) {
        ASSERT_EQ(tap.status, 200) << tap.body;
        const Json event = Json::parse(tap.body);
        EXPECT_EQ(event["handedToApp"], false) << event;
        EXPECT_NE(event["error"].get<std::string>().find("did not answer"), std::string::npos) << event;
        firstTap = firstTap == 0 ? tap.order : std::min(firstTap, tap.order);
    }
    EXPECT_LT(openedOrder, firstTap);
    EXPECT_LT(pictureOrder, firstTap);
    EXPECT_LT(stateOrder, firstTap);
    kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(10s), 0);
    kill(hung.pid(), SIGTERM);
    hung.wait(10s);
}

// A tap whose intent's write the store does not take (another writer holds it) is answered 503
// with the reason, and never performed later.
TEST_F(ServeCommandTest, ATapWhoseWriteDoesNotLandIsAnsweredWithItsReason) {
    app({"onboarding", "done"});
    app({"publish", "--bpm", "97"});
    ChildProcess serve(widgets({"serve", "--port", "0", "--place", "MetronomeControlWidget:systemMedium"}));
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const std::string token = pageToken(client);
    ASSERT_FALSE(token.empty());

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "group.com.brisklet.metronome.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM entries WHERE 0;", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto tapped =
        client.Post("/api/tap", {{"X-Session-Token", token}},
                    R"({"kind":"MetronomeControlWidget","family":"systemMedium","at":[79,114]})", "application/json");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_TRUE(tapped);
    EXPECT_EQ(tapped->status, 503) << tapped->body;
    EXPECT_NE(tapped->body.find("cannot write the store"), std::string::npos) << tapped->body;
    std::this_thread::sleep_for(300ms);
    const auto dumped = runProcess({APP_BINARY, "--store", dir.path().string(), "dump"});
    EXPECT_NE(dumped.out.find(R"(\"bpm\":97)"), std::string::npos) << dumped.out;
    kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(10s), 0);
}

// A tap given on standard input is answered there with its event, as run answers it; with
// --events that event is the answer, said once.
TEST_F(ServeCommandTest, ATapOnStandardInputIsAnsweredAsRunAnswersIt) {
    app({"onboarding", "done"});
    app({"publish", "--bpm", "97", "--stopped"});
    for (const bool events : {false, true}) {
        SCOPED_TRACE(events ? "with --events" : "without --events");
        auto args = widgets({"serve", "--port", "0", "--commands", "--place", "MetronomeControlWidget:systemMedium"});
        if (events) args.emplace_back("--events");
        ChildProcess serve(args);
        ASSERT_TRUE(serve.readLine(10s)) << "the address";
        serve.writeLine(R"({"tap":{"kind":"MetronomeControlWidget","family":"systemMedium","at":[79,114]}})");
        serve.writeLine(R"({"tap":{"kind":"LiveActivity","at":[180,108]}})");
        serve.writeLine("quit");
        std::vector<Json> taps, errors;
        while (const auto line = serve.readLine(10s)) {
            const Json j = Json::parse(*line);
            if (j.value("event", "") == "tap") taps.push_back(j);
            if (j.contains("error") && !j.contains("event")) errors.push_back(j);
        }
        EXPECT_EQ(serve.wait(10s), 0);
        ASSERT_EQ(taps.size(), 1u);
        EXPECT_EQ(taps[0]["intent"], "AdjustBPMMetronomeWidgetIntent");
        EXPECT_EQ(taps[0]["parameters"]["delta"], 1);
        // A tap that cannot be made is answered too.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0]["error"].get<std::string>().find("Live Activity"), std::string::npos) << errors[0];
    }
}

TEST_F(ServeCommandTest, AddressesNotLoopbackNeedTheNamesThePageAnswersTo) {
    // Loopback is what the address bound is, not what its name looks like.
    const auto remote = runProcess(widgets({"serve", "--port", "0", "--host", "0.0.0.0"}));
    EXPECT_EQ(remote.exitCode, 2);
    EXPECT_NE(remote.err.find("--allow-host"), std::string::npos) << remote.err;
    EXPECT_EQ(runProcess(widgets({"serve", "--port", "70000"})).exitCode, 2);
    EXPECT_EQ(runProcess(widgets({"serve", "--allow-host", "evil.example/x"})).exitCode, 2);
    // A page that cannot draw fails at once, saying why, and gives no address.
    setenv("WIDGET_RENDER_MODULE", (dir / "absent.so").c_str(), 1);
    const auto broken = runProcess(widgets({"serve", "--port", "0"}));
    unsetenv("WIDGET_RENDER_MODULE");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_NE(broken.err.find("cannot load the renderer"), std::string::npos) << broken.err;

    // Served on every interface for one name: that name (and no other) is answered, with the key.
    ChildProcess open(widgets({"serve", "--port", "0", "--host", "0.0.0.0", "--allow-host", "metronome.lan"}));
    const auto address = open.readLine(10s);
    ASSERT_TRUE(address);
    const std::string port = std::to_string(portOf(*address));
    const std::string key = "metronome-key-" + port + "=" + address->substr(address->find("?key=") + 5);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const auto named = client.Get("/api/state", {{"Host", "metronome.lan:" + port}, {"Cookie", key}});
    ASSERT_TRUE(named);
    EXPECT_EQ(named->status, 200);
    for (const std::string& host : {"evil.example:" + port, "127.0.0.1:" + port, "localhost:" + port}) {
        const auto refused = client.Get("/api/state", {{"Host", host}, {"Cookie", key}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403) << host;
    }
    const auto foreign = client.Get(
        "/api/state", {{"Host", "metronome.lan:" + port}, {"Cookie", key}, {"Origin", "http://evil.example"}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    kill(open.pid(), SIGTERM);
    EXPECT_EQ(open.wait(10s), 0);
}

// What a browser says comes from another site is refused by the API (another port of this
// machine is the same site); the page itself opens from anywhere, and whatever is answered
// carries the rule that no other site may load it.
TEST_F(ServeCommandTest, TheApiAnswersThePageAloneNotAnotherSite) {
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped"});
    ChildProcess serve(widgets({"serve", "--port", "0", "--place", "MetronomeControlWidget:systemMedium"}));
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const std::string token = pageToken(client);
    ASSERT_FALSE(token.empty());
    const std::string picture = "/api/picture?kind=MetronomeControlWidget&family=systemMedium";
    const std::string tap = R"({"kind":"MetronomeControlWidget","family":"systemMedium","at":[5,5]})";
    struct Case {
        std::optional<std::string> site;
        int api;
    } cases[] = {{std::nullopt, 200}, {"same-origin", 200}, {"none", 200}, {"cross-site", 403}, {"same-site", 403}};
    for (const auto& c : cases) {
        const std::string what = c.site.value_or("no Sec-Fetch-Site");
        httplib::Headers headers;
        if (c.site) headers.emplace("Sec-Fetch-Site", *c.site);
        for (const std::string& path : {std::string("/api/state"), picture}) {
            const auto answer = client.Get(path, headers);
            ASSERT_TRUE(answer) << what << " " << path;
            EXPECT_EQ(answer->status, c.api) << what << " " << path << ": " << answer->body;
            EXPECT_EQ(answer->get_header_value("Cross-Origin-Resource-Policy"), "same-origin") << what << " " << path;
        }
        httplib::Headers tapping = headers;
        tapping.emplace("X-Session-Token", token);
        const auto tapped = client.Post("/api/tap", tapping, tap, "application/json");
        ASSERT_TRUE(tapped) << what;
        EXPECT_EQ(tapped->status, c.api) << what << ": " << tapped->body;
        const auto page = client.Get("/", headers);
        ASSERT_TRUE(page) << what;
        EXPECT_EQ(page->status, 200) << what;
    }
    // An event stream asked for by another site is refused at once.
    const auto stream = client.Get("/api/events", {{"Sec-Fetch-Site", "cross-site"}});
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->status, 403);
    kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(10s), 0);
}

// Off loopback the page's token would be no secret (the page hands it to whoever asks): the
// page and its API need the key the printed address carries, which leaves a cookie no script or
// other site sees and sends the browser on to the address without it. Over HTTPS as over plain
// HTTP; what serve says on standard error tells what is protected, and never the key.
TEST_F(ServeCommandTest, OffLoopbackThePageAndItsApiNeedTheKeyItsAddressCarries) {
    app({"onboarding", "done"});
    app({"publish", "--bpm", "120", "--stopped"});
    const std::string certificate = (dir / "cert.pem").string(), privateKey = (dir / "key.pem").string();
    const auto made =
        runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", privateKey, "-out", certificate, "-days", "2", "-subj", "/CN=metronome.lan",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:metronome.lan"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // What cannot serve HTTPS says why, and gives no address.
    const std::string junk = (dir / "junk.pem").string();
    std::ofstream(junk) << "not a certificate\n";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } unusable[] = {
        {{"--tls-cert", certificate}, 2, "--tls-key"},
        {{"--tls-cert", certificate, "--tls-key", (dir / "absent.pem").string()}, 1, "--tls-key: cannot read"},
        {{"--tls-cert", junk, "--tls-key", privateKey}, 1, "--tls-cert: " + junk + " is not PEM"},
        {{"--tls-cert", certificate, "--tls-key", certificate}, 1, "cannot listen"},
    };
    for (const auto& u : unusable) {
        std::vector<std::string> args = widgets({"serve", "--port", "0"});
        args.insert(args.end(), u.args.begin(), u.args.end());
        const auto refused = runProcess(args);
        EXPECT_EQ(refused.exitCode, u.exitCode) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find(u.says), std::string::npos) << refused.err;
    }
    for (const bool tls : {false, true}) {
        const std::string what = tls ? "HTTPS" : "HTTP";
        const std::string said = (dir / "said.txt").string();
        std::vector<std::string> args = widgets({"serve", "--port", "0", "--host", "0.0.0.0", "--allow-host",
                                                 "metronome.lan", "--place", "MetronomeControlWidget:systemMedium"});
        if (tls) args.insert(args.end(), {"--tls-cert", certificate, "--tls-key", privateKey});
        args.insert(args.begin(), {"/bin/sh", "-c", "said=$1; shift; exec \"$@\" 2>\"$said\"", "sh", said});
        ChildProcess serve(args);
        const auto address = serve.readLine(10s);
        ASSERT_TRUE(address) << what;
        ASSERT_TRUE(address->starts_with(tls ? "https://0.0.0.0:" : "http://0.0.0.0:")) << *address;
        const auto keyAt = address->find("/?key=");
        ASSERT_NE(keyAt, std::string::npos) << *address;
        const std::string key = address->substr(keyAt + 6);
        EXPECT_EQ(key.size(), 32u) << *address;
        const std::string port = std::to_string(portOf(address->substr(0, keyAt)));
        httplib::Client client((tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + port);
        client.set_read_timeout(10s);
        if (tls) {
            client.set_ca_cert_path(certificate.c_str());
            client.enable_server_certificate_verification(true);
        }
        const httplib::Headers host{{"Host", "metronome.lan:" + port}};
        const auto with = [&](std::initializer_list<httplib::Headers::value_type> more) {
            httplib::Headers headers = host;
            headers.insert(more.begin(), more.end());
            return headers;
        };
        const std::string tap = R"({"kind":"MetronomeControlWidget","family":"systemMedium","at":[79,114]})";

        // Without the key, or with another: nothing at all.
        const std::vector<std::string> paths{"/",
                                             "/page.js",
                                             "/favicon.ico",
                                             "/api/state",
                                             "/api/events",
                                             "/api/picture?kind=MetronomeControlWidget&family=systemMedium",
                                             "/?key=" + std::string(32, '0'),
                                             "/?key="};
        for (const std::string& path : paths) {
            const auto refused = client.Get(path, host);
            ASSERT_TRUE(refused) << what << " " << path;
            EXPECT_EQ(refused->status, 403) << what << " " << path;
        }
        const auto untapped = client.Post("/api/tap", host, tap, "application/json");
        ASSERT_TRUE(untapped) << what;
        EXPECT_EQ(untapped->status, 403) << what;

        // The address with its key leaves the cookie and goes on to the address without it.
        const auto keyed = client.Get("/?key=" + key, host);
        ASSERT_TRUE(keyed) << what;
        EXPECT_EQ(keyed->status, 303) << what;
        EXPECT_EQ(keyed->get_header_value("Location"), "/") << what;
        const std::string name = (tls ? "__Host-metronome-key-" : "metronome-key-") + port;
        std::string pair = name;
        pair += "=" + key;
        const std::string setCookie = keyed->get_header_value("Set-Cookie");
        EXPECT_TRUE(setCookie.starts_with(pair + ";")) << setCookie;
        for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"}) {
            EXPECT_NE(setCookie.find(attribute), std::string::npos) << setCookie;
        }
        EXPECT_EQ(setCookie.find("; Secure") != std::string::npos, tls) << setCookie;

        const auto cookie = httplib::Headers::value_type{"Cookie", "other=1; " + pair};
        const auto page = client.Get("/", with({cookie}));
        ASSERT_TRUE(page) << what;
        EXPECT_EQ(page->status, 200) << what;
        const std::string token = tokenOf(page->body);
        ASSERT_FALSE(token.empty()) << what;
        const auto state = client.Get("/api/state", with({cookie}));
        ASSERT_TRUE(state) << what;
        EXPECT_EQ(state->status, 200) << what;
        const auto tapped =
            client.Post("/api/tap", with({cookie, {"X-Session-Token", token}}), tap, "application/json");
        ASSERT_TRUE(tapped) << what;
        EXPECT_EQ(tapped->status, 200) << what << ": " << tapped->body;
        const auto stale = client.Get("/api/state", with({{"Cookie", name + "=" + std::string(32, '0')}}));
        ASSERT_TRUE(stale) << what;
        EXPECT_EQ(stale->status, 403) << what;
        if (tls) {
            // Plain HTTP to it is no HTTP at all.
            httplib::Client plain("127.0.0.1", std::stoi(port));
            plain.set_read_timeout(5s);
            const auto unencrypted = plain.Get("/", with({cookie}));
            EXPECT_TRUE(!unencrypted || unencrypted->status != 200);
        }
        kill(serve.pid(), SIGTERM);
        EXPECT_EQ(serve.wait(10s), 0) << what;
        std::ifstream in(said);
        const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(errors.find(key), std::string::npos) << errors;
        EXPECT_NE(errors.find(tls ? "encrypted" : "travel readable on the network"), std::string::npos) << errors;
    }

    // On loopback none of it: the address carries no key, and the page answers without one.
    ChildProcess local(widgets({"serve", "--port", "0", "--place", "MetronomeControlWidget:systemMedium"}));
    const auto address = local.readLine(10s);
    ASSERT_TRUE(address);
    const std::string expected = "http://127.0.0.1:" + std::to_string(portOf(*address)) + "/";
    EXPECT_EQ(*address, expected);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const auto page = client.Get("/?key=" + std::string(32, '0'));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_FALSE(page->has_header("Set-Cookie"));
    kill(local.pid(), SIGTERM);
    EXPECT_EQ(local.wait(10s), 0);
}

TEST_F(ServeCommandTest, ClosedInputIsNotQuitAndSignalsEndItPromptly) {
    // A port already taken: said on one line, and a failure.
    ChildProcess first(widgets({"serve", "--port", "0"}));
    const auto address = first.readLine(10s);
    ASSERT_TRUE(address);
    // Asks for the very port the first server holds. runProcess returns once the second has ended
    // by itself.
    const auto second = runProcess(widgets({"serve", "--port", std::to_string(portOf(*address))}));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;

    // Without --commands, the end of input ends nothing: the page still answers.
    first.closeInput();
    // Time enough for the server to notice the end of its input, so the answer below shows that it
    // went on regardless.
    std::this_thread::sleep_for(300ms);
    httplib::Client client("127.0.0.1", portOf(*address));
    client.set_read_timeout(10s);
    const auto page = client.Get("/api/state");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    // An open event stream and a client that sends half a request hold nothing up: SIGHUP (as
    // SIGTERM and Ctrl-C) ends it within a second.
    httplib::Client streaming("127.0.0.1", portOf(*address));
    std::thread reader([&] { streaming.Get("/api/events", [](const char*, std::size_t) { return true; }); });
    // A bare socket, since an HTTP client would send the request whole.
    const int slow = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(portOf(*address)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // Eleven bytes with no line end, so the server is left waiting for the rest of the request
    // line.
    ASSERT_GT(write(slow, "GET /api/st", 11), 0);
    // Lets both connections reach the server before the signal, or the shutdown would have nothing
    // to hold it up.
    std::this_thread::sleep_for(300ms);
    const auto begun = std::chrono::steady_clock::now();
    kill(first.pid(), SIGHUP);
    EXPECT_EQ(first.wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 1s);
    // The stream ends with the process, so this returns. The half request's socket is closed only
    // afterwards, to stay open throughout the shutdown.
    reader.join();
    close(slow);
}

// A connection that says nothing is closed after the idle timeout; an open event stream says it
// is alive often enough to stay.
TEST_F(ServeCommandTest, IdleConnectionsAreClosedAndEventStreamsStay) {
    // The timeout is set low so that it runs out well within the three seconds of listening below.
    ChildProcess serve(widgets({"serve", "--port", "0", "--idle-timeout", "1"}));
    const auto address = serve.readLine(10s);
    ASSERT_TRUE(address);
    const int port = portOf(*address);
    // Three kinds of client: one sends nothing, one stops in the middle of a request, and one asks
    // properly for the events.
    const int silent = connectTo(port);
    const int halfSaid = connectTo(port);
    const int stream = connectTo(port);
    ASSERT_GE(silent, 0);
    ASSERT_GE(halfSaid, 0);
    ASSERT_GE(stream, 0);
    ASSERT_GT(write(halfSaid, "GET /api/st", 11), 0);
    // Written out by hand: the Host has to be a name the page answers to, and the empty line ends
    // the headers.
    const std::string streamRequest =
        "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    ASSERT_GT(write(stream, streamRequest.data(), streamRequest.size()), 0);

    // These three seconds serve twice: the stream must outlive them, and the other two connections
    // sit idle meanwhile.
    const auto [streamed, streamClosed] = receiveFor(stream, 3s);
    EXPECT_FALSE(streamClosed);
    // A line that starts with a colon is a comment in an event stream; a browser skips it, but it
    // keeps the connection in use.
    EXPECT_NE(streamed.find(": alive"), std::string::npos) << streamed;
    for (const int fd : {silent, halfSaid}) {
        // The timeout has long passed, so the close is normally seen at once and the second is
        // only an upper limit.
        const auto [got, closed] = receiveFor(fd, 1s);
        EXPECT_TRUE(closed) << "an idle connection is closed";
        close(fd);
    }
    close(stream);
    kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.wait(10s), 0);
}

} // namespace
