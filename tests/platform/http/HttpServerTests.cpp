// The HTTP server module, in the test's own process: spoken to over raw sockets, so that a
// request can be exactly as malformed, slow or greedy as a hostile client makes it.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/http/HttpServer.h"

using namespace std::chrono_literals;
using platform::http::Request;
using platform::http::Response;

namespace {

// A plain TCP connection to a loopback port; -1 when refused.
int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const auto n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// What a connection receives until the server closes it or `limit` passes; and whether it closed.
std::pair<std::string, bool> receiveUntilClosed(int fd, std::chrono::milliseconds limit) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        char buffer[4096];
        const auto n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return {got, true};
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return {got, false};
}

// The status of every response in what a connection received, in order.
std::vector<int> statusesIn(const std::string& received) {
    std::vector<int> statuses;
    for (std::size_t at = received.find("HTTP/1.1 "); at != std::string::npos;
         at = received.find("HTTP/1.1 ", at + 1)) {
        statuses.push_back(std::atoi(received.c_str() + at + 9));
    }
    return statuses;
}

// This process's resident memory, in KB.
long residentKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Lets this process open `count` descriptors, as far as its hard limit allows; whether it may.
bool allowFiles(rlim_t count) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max(files.rlim_cur, std::min(files.rlim_max, count));
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    return files.rlim_cur >= count;
}

class HttpServerTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::http::Server> server;
    int port = 0;
    std::thread listener;

    void SetUp() override {
        setenv("WIDGET_HTTP_MODULE", HTTP_MODULE, 1);
        auto loaded = platform::http::loadServer();
        ASSERT_TRUE(loaded) << loaded.error();
        server = std::move(loaded).value();
        server->get("/hello", [](const Request&, Response& response) { response.body = "hello\n"; });
        server->post("/echo", [](const Request& request, Response& response) { response.body = request.body; });
    }

    void serve() {
        const auto bound = server->bind("127.0.0.1", 0);
        ASSERT_TRUE(bound) << bound.error();
        port = bound.value();
        listener = std::thread([this] { server->listen(); });
    }

    void TearDown() override {
        if (server) server->stop();
        if (listener.joinable()) listener.join();
    }

    // One exchange on a connection of its own: what came back before the server closed it (or
    // within a few seconds). The request is not followed by the end of input, which the library
    // takes as a peer gone before its answer.
    std::string exchange(const std::string& request) const {
        const int fd = connectTo(port);
        if (fd < 0) return {};
        sendAll(fd, request);
        auto [got, closed] = receiveUntilClosed(fd, 5s);
        close(fd);
        return got;
    }
};

// A Host or a Content-Length said twice, even alike, or a length beside a transfer coding, is
// refused before the body is read, and the connection closes: a request hidden in the body is
// never answered.
TEST_F(HttpServerTest, HeadersThatHttpAllowsOnceAreRefusedWhenSaidTwice) {
    serve();
    const std::string smuggled = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string length = std::to_string(smuggled.size());
    struct Case {
        const char* what;
        std::string request;
        std::vector<int> statuses;
    } cases[] = {
        {"one Host", "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", {200}},
        {"two Hosts, the page's first", "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n", {400}},
        {"two Hosts in other cases", "GET /hello HTTP/1.1\r\nhost: 127.0.0.1\r\nHOST: 127.0.0.1\r\n\r\n", {400}},
        {"two lengths, alike",
         "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + length + "\r\nContent-Length: " + length +
             "\r\n\r\n" + smuggled,
         {400}},
        {"two lengths, apart",
         "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nContent-Length: " + length + "\r\n\r\n" +
             smuggled,
         {400}},
        {"a length and a coding",
         "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
             smuggled,
         {400}},
        {"one length",
         "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok",
         {200}},
    };
    for (const auto& c : cases) {
        const std::string got = exchange(c.request);
        EXPECT_EQ(statusesIn(got), c.statuses) << c.what << "\n" << got;
    }
}

// Clients that send a request's headers a byte at a time, never idle for long.
class Trickling {
public:
    Trickling(int port, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) fds_.push_back(connectTo(port));
        // A byte to every one every 300 ms, for longer than any deadline here: the request is
        // never complete, and no connection is idle long enough for the idle timeout.
        thread_ = std::thread([this] {
            const std::string request = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            for (std::size_t sent = 0; !done_ && sent < request.size(); ++sent) {
                for (const int fd : fds_) send(fd, &request[sent], 1, MSG_NOSIGNAL);
                for (int i = 0; i < 6 && !done_; ++i) std::this_thread::sleep_for(50ms);
            }
        });
    }
    ~Trickling() {
        done_ = true;
        thread_.join();
        for (const int fd : fds_) close(fd);
    }
    bool connected() const { return std::find(fds_.begin(), fds_.end(), -1) == fds_.end(); }

    // How many the server closed within `limit`; what any of them was answered goes to `answered`.
    std::size_t closedWithin(std::chrono::milliseconds limit, std::string& answered) {
        std::vector<bool> closed(fds_.size(), false);
        std::size_t count = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (count < fds_.size() && std::chrono::steady_clock::now() < end) {
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                pollfd p{fds_[i], POLLIN, 0};
                if (closed[i] || poll(&p, 1, 0) != 1) continue;
                char buffer[512];
                const auto n = read(fds_[i], buffer, sizeof buffer);
                if (n > 0) {
                    answered.append(buffer, static_cast<std::size_t>(n));
                } else {
                    closed[i] = true;
                    ++count;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return count;
    }

private:
    std::vector<int> fds_;
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

// 500 clients from one address trickling their headers: a client from that same address is
// answered meanwhile, and each of them is closed once the deadline for its headers (here the idle
// timeout, 2 s) has passed, however it trickles, never answered.
TEST_F(HttpServerTest, ClientsTricklingTheirHeadersAreClosedAtTheirDeadline) {
    ASSERT_TRUE(allowFiles(2048)) << "this test needs 2048 descriptors";
    server->setIdleTimeout(2);
    serve();
    Trickling slow(port, 500);
    ASSERT_TRUE(slow.connected());
    const std::string fresh = exchange("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusesIn(fresh), std::vector<int>{200}) << fresh;
    std::string answered;
    EXPECT_EQ(slow.closedWithin(8s, answered), 500u);
    EXPECT_EQ(answered, "");
}

// More clients trickling their headers from one address than the server takes in all, long
// before their deadline: a client that sends its request at once is answered all the same, in
// the place of the one that has waited longest.
TEST_F(HttpServerTest, ClientsTricklingTheirHeadersLeaveRoomForOneThatSendsThem) {
    ASSERT_TRUE(allowFiles(4096)) << "this test needs 4096 descriptors";
    serve();
    Trickling slow(port, 1100);
    ASSERT_TRUE(slow.connected());
    // Past the grace of the first of them.
    std::this_thread::sleep_for(1200ms);
    const std::string fresh = exchange("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusesIn(fresh), std::vector<int>{200}) << fresh;
}

// 100 clients that ask for one shared body of 4 MB and never read it (more than the kernel's
// buffers take off the server's hands, even on loopback): they hold one copy between them, not
// one each, and once they close the memory is back.
TEST_F(HttpServerTest, ClientsThatNeverReadHoldOneCopyOfASharedBody) {
    ASSERT_TRUE(allowFiles(2048)) << "this test needs 2048 descriptors";
    const auto big = std::make_shared<const std::string>(std::size_t{4} << 20, 'x');
    server->get("/big", [big](const Request&, Response& response) { response.sharedBody = big; });
    serve();
    const std::string request = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    exchange("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const long before = residentKB();
    std::vector<int> readers;
    for (int i = 0; i < 100; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int window = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ASSERT_TRUE(sendAll(fd, request));
        readers.push_back(fd);
    }
    // Each has its answer begun (something to read) before the memory is looked at.
    std::size_t begun = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (begun < readers.size() && std::chrono::steady_clock::now() < end) {
        begun = 0;
        for (const int fd : readers) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) == 1) ++begun;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(begun, readers.size());
    constexpr long heldLimitKB = 60L * 1024;
    constexpr long returnedWithinKB = 10L * 1024;
    const long held = residentKB() - before;
    // A copy each would be hundreds of MB; the connections' own buffers are a few KB each.
    EXPECT_LT(held, heldLimitKB) << held << " KB";
    for (const int fd : readers) close(fd);
    long after = residentKB() - before;
    for (int i = 0; i < 100 && after > returnedWithinKB; ++i) {
        std::this_thread::sleep_for(50ms);
        after = residentKB() - before;
    }
    EXPECT_LT(after, returnedWithinKB) << after << " KB";
}

// A request answered later holds no handler's thread: twenty of them (more than there are
// threads) wait at once while another request is answered; each gets the first reply given for
// it, whichever thread gives it, and one that none is given for is answered 503 once its patience
// runs out, or when the server stops.
TEST_F(HttpServerTest, RequestsAnsweredLaterHoldNoThreadAndGetTheirFirstReply) {
    std::mutex mutex;
    std::vector<platform::http::Reply> waiting;
    server->postLater(
        "/later",
        [&](const Request& request, const platform::http::Reply& reply) {
            if (request.body == "at once") {
                Response response;
                response.body = "answered at once";
                reply(std::move(response));
                return;
            }
            const std::lock_guard lock(mutex);
            waiting.push_back(reply);
        },
        30s);
    server->postLater(
        "/never", [](const Request&, const platform::http::Reply&) {}, 1s);
    serve();
    const auto post = [](const std::string& path, const std::string& body) {
        return "POST " + path +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    const auto bodyOf = [](const std::string& received) {
        const auto at = received.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : received.substr(at + 4);
    };

    std::vector<int> later;
    for (int i = 0; i < 20; ++i) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, post("/later", "later")));
        later.push_back(fd);
    }
    const auto begun = [&] {
        const std::lock_guard lock(mutex);
        return waiting.size();
    };
    for (int i = 0; i < 500 && begun() < later.size(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(begun(), later.size());
    const std::string meanwhile = exchange("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusesIn(meanwhile), std::vector<int>{200});
    const std::string atOnce = exchange(post("/later", "at once"));
    EXPECT_EQ(statusesIn(atOnce), std::vector<int>{200});
    EXPECT_EQ(bodyOf(atOnce), "answered at once");

    // Replied from another thread, each twice: the first reply is the answer.
    std::thread replier([&] {
        const std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            for (const char* which : {"first", "second"}) {
                Response response;
                response.body = std::string(which) + " " + std::to_string(i);
                waiting[i](std::move(response));
            }
        }
    });
    replier.join();
    std::set<std::string> bodies;
    for (const int fd : later) {
        const auto [got, closed] = receiveUntilClosed(fd, 5s);
        close(fd);
        EXPECT_EQ(statusesIn(got), std::vector<int>{200}) << got;
        EXPECT_EQ(bodyOf(got).rfind("first ", 0), 0u) << got;
        bodies.insert(bodyOf(got));
    }
    EXPECT_EQ(bodies.size(), later.size());

    // Never replied to: 503 once its second is over, or when the server stops.
    const std::string never = exchange(post("/never", ""));
    EXPECT_EQ(statusesIn(never), std::vector<int>{503}) << never;
    const int stopped = connectTo(port);
    ASSERT_TRUE(sendAll(stopped, post("/later", "later")));
    for (int i = 0; i < 500 && begun() < later.size() + 1; ++i) std::this_thread::sleep_for(10ms);
    server->stop();
    const auto [got, closed] = receiveUntilClosed(stopped, 5s);
    close(stopped);
    EXPECT_EQ(statusesIn(got), std::vector<int>{503}) << got;
}

// A server that cannot serve says why: a port another holds, a certificate the TLS library
// does not take.
TEST_F(HttpServerTest, BindingSaysWhyItCannotServe) {
    serve();
    auto second = platform::http::loadServer();
    ASSERT_TRUE(second) << second.error();
    const auto taken = second.value()->bind("127.0.0.1", port);
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().find("in use"), std::string::npos) << taken.error();
    auto secure = platform::http::loadServer();
    ASSERT_TRUE(secure) << secure.error();
    secure.value()->setTls("-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n",
                           "-----BEGIN PRIVATE KEY-----\nnot one\n-----END PRIVATE KEY-----\n");
    const auto refused = secure.value()->bind("127.0.0.1", 0);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

// A connection is kept alive after its answer while a few are open; with more than 256 open,
// an answer closes its connection once sent, so that a crowd does not hold the memory of every
// connection kept alive.
TEST_F(HttpServerTest, ACrowdIsNotKeptAlive) {
    ASSERT_TRUE(allowFiles(2048)) << "this test needs 2048 descriptors";
    serve();
    // The headers of the first answer on a connection of its own, which asks to be kept alive.
    const auto headersOf = [this] {
        const int fd = connectTo(port);
        sendAll(fd, "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        std::string got;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (got.find("\r\n\r\nhello\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            char buffer[4096];
            const auto n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        return got.substr(0, got.find("\r\n\r\n"));
    };
    const std::string few = headersOf();
    EXPECT_EQ(statusesIn(few), std::vector<int>{200}) << few;
    EXPECT_EQ(few.find("Connection: close"), std::string::npos) << few;
    std::vector<int> crowd;
    for (int i = 0; i < 300; ++i) crowd.push_back(connectTo(port));
    // Asked again until the server has taken them all in (a few milliseconds), at most 5 s.
    std::string many = headersOf();
    for (int i = 0; i < 50 && many.find("Connection: close") == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        many = headersOf();
    }
    EXPECT_EQ(statusesIn(many), std::vector<int>{200}) << many;
    EXPECT_NE(many.find("Connection: close"), std::string::npos) << many;
    for (const int fd : crowd) close(fd);
}

} // namespace
