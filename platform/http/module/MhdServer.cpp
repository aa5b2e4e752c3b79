// The HTTP server on GNU libmicrohttpd: one thread polls every connection with epoll, so a slow
// client or an open event stream holds no thread of its own. Handlers, which may wait for the
// session, run on a few threads beside it while their connection is suspended; an event stream
// with nothing to say is suspended too, and woken when there is news (or each second), and so is
// a request answered later, until its answer comes.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/http/HttpServer.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What one connection may take: its request body, the memory for its headers and buffers. The
// library zeroes the whole of a connection's memory between two requests on it, so kept-alive
// connections hold all of theirs: 36 KB (the least it maps from the system rather than taking
// from the heap, and so gives back when they close) takes headers of about 16 KB, as common
// servers do.
constexpr std::size_t bodyLimit = std::size_t{64} * 1024;
constexpr std::size_t connectionMemory = std::size_t{36} * 1024;
// Connections at once, and from one address off loopback. On loopback every client has the same
// address, so a limit there would only let one local program shut every other out. The library
// takes a few more than the limit, so that one beyond it can take the place of a connection that
// has waited past its grace for its headers (else it is closed, as the library would).
constexpr unsigned connectionLimit = 1000;
constexpr unsigned connectionSpare = 64;
// With more connections open than this, an answer closes its connection once sent: one kept alive
// holds all of its memory (zeroed for the next request), and a crowd of clients that never read
// what they asked for, or never ask again, would hold it all. A few browsers keep theirs.
constexpr std::size_t keptAliveLimit = 256;
constexpr unsigned perAddressLimit = 500;
// Connections from one address that may wait for a request's headers at once; one more closes
// the one that has waited longest, once it has waited a second. A browser sends its headers at
// once, so those cut are the clients that trickle theirs, and a client that sends them is
// answered however many trickle; a burst of clients opening together is not cut.
constexpr std::size_t waitingPerAddress = 128;
constexpr auto waitingGrace = 1s;
// How long a connection may take to send a request's headers, from its opening or the previous
// answer on it: a browser sends them in one piece, and a trickling client (a byte every few
// seconds is never idle) holds a connection no longer than this. Ten seconds leave room for a
// slow network and a TLS handshake; the idle timeout, when shorter, is the deadline.
constexpr auto headersDeadline = 10s;
// Handlers at once, and requests that may wait for one.
constexpr std::size_t handlerThreads = 8;
constexpr std::size_t queueLimit = 256;
// A stream's pieces are sent in blocks of at most this.
constexpr std::size_t streamBlock = std::size_t{16} * 1024;
// A stream with nothing to say is asked again at least this often; the deadlines are looked at
// as often.
constexpr auto streamTick = 1s;
// How long a server that stops gives the answers it gave last (503s) to go out.
constexpr auto lastAnswers = 500ms;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Response plain(int status, std::string text) {
    Response response;
    response.status = status;
    response.body = std::move(text);
    return response;
}

class MhdServer;

// A connection from its opening to its close: whether it waits for a request's headers, and
// since when. Under the server's link lock.
struct Link {
    int fd = -1;
    // The peer's address, as bytes.
    std::string address;
    Clock::time_point since;
    bool waiting = true;
};

struct Route {
    Handler now;
    LaterHandler later;
    std::chrono::milliseconds patience{0};
};

struct Exchange;

// A request answered later: the handler's reply, whenever it comes, resumes the connection.
// Under its own lock; once `given`, nothing of the server or the connection is touched again.
struct Pending {
    std::mutex mutex;
    MHD_Connection* connection = nullptr;
    Exchange* exchange = nullptr;
    Clock::time_point deadline;
    bool given = false;
    // The handler has not returned yet: a reply given meanwhile waits for it, since the request
    // it reads lives only as long as the connection rests.
    bool running = true;
    std::optional<Response> early;

    void give(Response response);
    void handlerReturned();

private:
    void deliver(Response response);
};

// One request on a connection, from its first header to its answer.
struct Exchange {
    Request request;
    bool tooLarge = false;
    bool dispatched = false;
    // Why the request is malformed, if it is: answered 400 before its body is read.
    std::string malformed;
    // Set by the handler's thread (or a later reply) before it resumes the connection.
    std::optional<Response> answer;
    std::shared_ptr<Pending> pending;
};

void Pending::deliver(Response response) {
    exchange->answer = std::move(response);
    MHD_resume_connection(connection);
}

void Pending::give(Response response) {
    const std::lock_guard lock(mutex);
    if (given) return;
    given = true;
    if (running) {
        early = std::move(response);
        return;
    }
    deliver(std::move(response));
}

void Pending::handlerReturned() {
    const std::lock_guard lock(mutex);
    running = false;
    if (early) deliver(std::move(*early));
    early.reset();
}

// A streamed body: what the stream gave and was not sent yet.
struct StreamState {
    MhdServer* server = nullptr;
    MHD_Connection* connection = nullptr;
    std::function<StreamStep()> next;
    std::string pending;
    std::size_t offset = 0;
    bool ended = false;
    // Under the server's stream lock: suspended for want of news, and news since last asked.
    bool suspended = false;
    bool woken = false;
};

struct Job {
    Exchange* exchange;
    MHD_Connection* connection;
    const Route* route;
};

// What the headers say twice, or at odds, that HTTP/1.1 requires a server to refuse: two Hosts
// (which one did the client mean?), two lengths, or a length beside a transfer coding (either may
// be how a proxy before us read the body, and a request smuggled in it would pass).
struct HeaderCheck {
    Request* request = nullptr;
    int hosts = 0;
    int lengths = 0;
    bool coded = false;

    std::string problem() const {
        if (hosts > 1) return "a request has one Host header";
        if (lengths > 1) return "a request has one Content-Length header";
        if (lengths > 0 && coded) return "a request has a Content-Length or a Transfer-Encoding, not both";
        return {};
    }
};

class MhdServer final : public Server {
public:
    ~MhdServer() override {
        stop();
        tearDown();
        for (Link* link : links_) delete link;
        wipe(key_);
    }

    void setDefaultHeaders(std::vector<std::pair<std::string, std::string>> headers) override {
        defaultHeaders_ = std::move(headers);
    }
    void setIdleTimeout(unsigned seconds) override { idleSeconds_ = seconds; }
    void setTls(std::string certificate, std::string key) override {
        certificate_ = std::move(certificate);
        wipe(key_);
        key_ = std::move(key);
    }
    void setAdmission(std::function<bool(const Request&, Response&)> admit) override { admit_ = std::move(admit); }
    void get(const std::string& path, Handler handler) override { routes_[{"GET", path}].now = std::move(handler); }
    void post(const std::string& path, Handler handler) override { routes_[{"POST", path}].now = std::move(handler); }
    void postLater(const std::string& path, LaterHandler handler, std::chrono::milliseconds patience) override {
        Route& route = routes_[{"POST", path}];
        route.later = std::move(handler);
        route.patience = patience;
    }

    foundation::Result<int> bind(const std::string& host, int port) override {
        if (daemon_ != nullptr) return foundation::Failure{"the server is bound already"};
        const bool tls = !certificate_.empty() || !key_.empty();
        if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
            return foundation::Failure{"this libmicrohttpd was built without TLS"};
        raiseFileLimit();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
            return foundation::Failure{"not an address of this machine"};
        int fd = -1;
        for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) fd = listenOn(*a);
        freeaddrinfo(found);
        if (fd < 0) return foundation::Failure{"in use, or not an address of this machine"};

        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        int boundPort = 0;
        char numbers[INET6_ADDRSTRLEN] = {};
        if (bound.ss_family == AF_INET) {
            const auto& v4 = reinterpret_cast<const sockaddr_in&>(bound);
            boundPort = ntohs(v4.sin_port);
            loopback_ = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
            inet_ntop(AF_INET, &v4.sin_addr, numbers, sizeof numbers);
        } else {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&>(bound);
            boundPort = ntohs(v6.sin6_port);
            loopback_ = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
            inet_ntop(AF_INET6, &v6.sin6_addr, numbers, sizeof numbers);
        }
        boundAddress_ = numbers;
        deadline_ = std::min<Clock::duration>(headersDeadline, std::chrono::seconds(idleSeconds_));
        // The library says why it cannot start (a certificate it cannot read) only to a logger:
        // what it says while starting is kept, and nothing after.
        unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
        if (bound.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
        std::vector<MHD_OptionItem> extra;
        if (!loopback_) extra.push_back({MHD_OPTION_PER_IP_CONNECTION_LIMIT, perAddressLimit, nullptr});
        if (tls) {
            flags |= MHD_USE_TLS;
            extra.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, certificate_.data()});
            extra.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, key_.data()});
        }
        extra.push_back({MHD_OPTION_END, 0, nullptr});
        starting_ = true;
        daemon_ = MHD_start_daemon(
            flags, 0, nullptr, nullptr, &MhdServer::access, this, MHD_OPTION_EXTERNAL_LOGGER, &MhdServer::log, this,
            MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory,
            MHD_OPTION_CONNECTION_LIMIT, connectionLimit + connectionSpare, MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds_,
            MHD_OPTION_NOTIFY_COMPLETED, &MhdServer::completed, this, MHD_OPTION_NOTIFY_CONNECTION,
            &MhdServer::connected, this, MHD_OPTION_ARRAY, extra.data(), MHD_OPTION_END);
        starting_ = false;
        if (daemon_ == nullptr) {
            close(fd);
            const std::lock_guard lock(logMutex_);
            return foundation::Failure{!startError_.empty() ? startError_
                                       : tls ? "the certificate or its key is not one the TLS library takes"
                                             : "the HTTP library did not start"};
        }
        for (std::size_t i = 0; i < handlerThreads; ++i) workers_.emplace_back([this] { work(); });
        ticker_ = std::thread([this] { tick(); });
        return boundPort;
    }

    bool loopback() const override { return loopback_; }
    std::string boundAddress() const override { return boundAddress_; }

    void wakeStreams() override {
        const std::lock_guard lock(streamsMutex_);
        for (StreamState* stream : streams_) {
            stream->woken = true;
            if (stream->suspended) {
                stream->suspended = false;
                MHD_resume_connection(stream->connection);
            }
        }
    }

    void listen() override {
        std::unique_lock lock(jobsMutex_);
        stopped_.wait(lock, [this] { return stopping_.load(); });
        lock.unlock();
        tearDown();
    }

    void stop() override {
        {
            const std::lock_guard lock(jobsMutex_);
            stopping_ = true;
        }
        jobsChanged_.notify_all();
        stopped_.notify_all();
    }

private:
    using Routes = std::map<std::pair<std::string, std::string>, Route>;

    std::vector<std::pair<std::string, std::string>> defaultHeaders_;
    unsigned idleSeconds_ = 30;
    Clock::duration deadline_ = headersDeadline;
    std::string certificate_, key_;
    std::function<bool(const Request&, Response&)> admit_;
    Routes routes_;
    MHD_Daemon* daemon_ = nullptr;
    bool loopback_ = false;
    std::string boundAddress_;
    std::atomic<bool> starting_ = false;
    std::mutex logMutex_;
    std::string startError_;

    std::mutex jobsMutex_;
    // A job to run (the handlers' threads wait on it), and the end (listen and the ticker).
    std::condition_variable jobsChanged_;
    std::condition_variable stopped_;
    std::deque<Job> jobs_;
    // Set under `jobsMutex_` (the waits read it there), read anywhere.
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> workers_;
    std::thread ticker_;
    std::once_flag tornDown_;

    std::mutex streamsMutex_;
    std::set<StreamState*> streams_;

    // Every open connection. The library tells of a close before it closes the socket, so under
    // this lock a link's descriptor is still the connection's own.
    std::mutex linksMutex_;
    std::set<Link*> links_;

    std::mutex pendingMutex_;
    std::set<std::shared_ptr<Pending>> pending_;

    // Requests handed to a handler and not yet done, their connections resting or answering.
    std::mutex inFlightMutex_;
    std::condition_variable allDone_;
    std::size_t inFlight_ = 0;

    static void wipe(std::string& secret) {
        volatile char* bytes = secret.data();
        for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
        secret.clear();
    }

    static void raiseFileLimit() {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    // A listening socket of its own: not the library's, so that no second server may share the
    // port (no SO_REUSEPORT), and without Nagle's delay, which the connections inherit (a
    // picture's last segment would otherwise wait for the browser's delayed acknowledgement).
    [[nodiscard]] static int listenOn(const addrinfo& address) {
        const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (address.ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        if (::bind(fd, address.ai_addr, address.ai_addrlen) != 0 || ::listen(fd, 512) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    static void log(void* cls, const char* format, va_list arguments) {
        auto& server = *static_cast<MhdServer*>(cls);
        if (!server.starting_) return;
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::string said = text;
        while (!said.empty() && (said.back() == '\n' || said.back() == '.')) said.pop_back();
        const std::lock_guard lock(server.logMutex_);
        if (server.startError_.empty()) server.startError_ = said;
    }

    // Ends everything once: waiting requests are answered 503 by the handlers' threads, running
    // handlers finish, requests answered later are answered 503, streams end, and only then does
    // the daemon stop (no connection may be suspended when it does).
    void tearDown() {
        std::call_once(tornDown_, [this] {
            stop();
            for (auto& worker : workers_) worker.join();
            if (ticker_.joinable()) ticker_.join();
            if (daemon_ == nullptr) return;
            // No new connections; the listening socket is then ours to close.
            const MHD_socket listening = MHD_quiesce_daemon(daemon_);
            for (const auto& pending : pendingNow()) pending->give(plain(503, "the server is stopping\n"));
            {
                std::unique_lock lock(inFlightMutex_);
                allDone_.wait_for(lock, lastAnswers, [this] { return inFlight_ == 0; });
            }
            wakeStreams();
            MHD_stop_daemon(daemon_);
            daemon_ = nullptr;
            if (listening != MHD_INVALID_SOCKET) close(listening);
        });
    }

    std::vector<std::shared_ptr<Pending>> pendingNow() {
        const std::lock_guard lock(pendingMutex_);
        return {pending_.begin(), pending_.end()};
    }

    void work() {
        for (;;) {
            Job job{};
            {
                std::unique_lock lock(jobsMutex_);
                jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = jobs_.front();
                jobs_.pop_front();
            }
            if (stopping_) {
                job.exchange->answer = plain(503, "the server is stopping\n");
                MHD_resume_connection(job.connection);
            } else if (job.route->later) {
                runLater(job);
            } else {
                Response response;
                try {
                    job.route->now(job.exchange->request, response);
                } catch (const std::exception& e) {
                    response = plain(500, std::string(e.what()) + "\n");
                }
                job.exchange->answer = std::move(response);
                MHD_resume_connection(job.connection);
            }
        }
    }

    // A handler that answers later: its reply resumes the connection, whichever thread gives it.
    void runLater(const Job& job) {
        auto pending = std::make_shared<Pending>();
        pending->connection = job.connection;
        pending->exchange = job.exchange;
        pending->deadline = Clock::now() + job.route->patience;
        job.exchange->pending = pending;
        {
            const std::lock_guard lock(pendingMutex_);
            pending_.insert(pending);
        }
        try {
            job.route->later(job.exchange->request,
                             [pending](Response response) { pending->give(std::move(response)); });
        } catch (const std::exception& e) {
            pending->give(plain(500, std::string(e.what()) + "\n"));
        }
        pending->handlerReturned();
    }

    void tick() {
        std::unique_lock lock(jobsMutex_);
        while (!stopping_) {
            stopped_.wait_for(lock, streamTick, [this] { return stopping_.load(); });
            lock.unlock();
            wakeStreams();
            cutLate();
            for (const auto& pending : pendingNow()) {
                if (Clock::now() >= pending->deadline) pending->give(plain(503, "no answer came in time\n"));
            }
            lock.lock();
        }
    }

    // Closes a connection from beside the library, which then sees it end as if the peer had.
    static void cut(Link& link) {
        shutdown(link.fd, SHUT_RDWR);
        link.waiting = false;
    }

    // Connections whose request's headers did not come in time are closed, however much of them
    // trickled in.
    void cutLate() {
        const auto now = Clock::now();
        const std::lock_guard lock(linksMutex_);
        for (Link* link : links_) {
            if (link->waiting && now - link->since >= deadline_) cut(*link);
        }
    }

    static Link* linkOf(MHD_Connection* connection) {
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info != nullptr ? static_cast<Link*>(info->socket_context) : nullptr;
    }

    static std::string addressOf(const sockaddr* peer) {
        if (peer == nullptr) return {};
        if (peer->sa_family == AF_INET) {
            const auto& v4 = reinterpret_cast<const sockaddr_in&>(*peer);
            return {reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr};
        }
        if (peer->sa_family == AF_INET6) {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&>(*peer);
            return {reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr};
        }
        return {};
    }

    static void connected(void* cls, MHD_Connection* connection, void** socketContext,
                          MHD_ConnectionNotificationCode code) {
        auto& server = *static_cast<MhdServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* link = static_cast<Link*>(*socketContext);
            *socketContext = nullptr;
            if (link == nullptr) return;
            const std::lock_guard lock(server.linksMutex_);
            server.links_.erase(link);
            delete link;
            return;
        }
        if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
        const auto* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (fd == nullptr) return;
        const int yes = 1;
        setsockopt(fd->connect_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const auto* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        auto* link = new Link{fd->connect_fd, addressOf(peer != nullptr ? peer->client_addr : nullptr), Clock::now()};
        *socketContext = link;
        const std::lock_guard lock(server.linksMutex_);
        // One more waiting from this address than it may have, or one more than the limit: the
        // connection that has waited longest for its headers goes, from this address or from any,
        // once past its grace; with none such, one beyond the limit goes itself.
        Link* oldestHere = nullptr;
        Link* oldest = nullptr;
        std::size_t waitingHere = 0;
        for (Link* other : server.links_) {
            if (!other->waiting) continue;
            if (oldest == nullptr || other->since < oldest->since) oldest = other;
            if (other->address != link->address) continue;
            ++waitingHere;
            if (oldestHere == nullptr || other->since < oldestHere->since) oldestHere = other;
        }
        const auto pastGrace = [link](const Link* other) {
            return other != nullptr && link->since - other->since >= waitingGrace;
        };
        Link* gone = nullptr;
        if (waitingHere >= waitingPerAddress && pastGrace(oldestHere)) {
            gone = oldestHere;
        } else if (server.links_.size() >= connectionLimit) {
            gone = pastGrace(oldest) ? oldest : link;
        }
        if (gone != nullptr) cut(*gone);
        server.links_.insert(link);
    }

    // A request is done: its connection, if kept alive, waits for the next one's headers.
    static void completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
        auto& server = *static_cast<MhdServer*>(cls);
        auto* exchange = static_cast<Exchange*>(*context);
        *context = nullptr;
        if (exchange != nullptr && exchange->pending) {
            const std::lock_guard lock(server.pendingMutex_);
            server.pending_.erase(exchange->pending);
        }
        if (exchange != nullptr && exchange->dispatched) {
            const std::lock_guard lock(server.inFlightMutex_);
            --server.inFlight_;
            server.allDone_.notify_all();
        }
        delete exchange;
        if (Link* link = linkOf(connection)) {
            const std::lock_guard lock(server.linksMutex_);
            link->waiting = true;
            link->since = Clock::now();
        }
    }

    static MHD_Result collect(void* cls, MHD_ValueKind kind, const char* key, const char* value) {
        auto& check = *static_cast<HeaderCheck*>(cls);
        auto& request = *check.request;
        if (key == nullptr) return MHD_YES;
        if (kind == MHD_HEADER_KIND) {
            std::string name = lowered(key);
            if (name == "host") ++check.hosts;
            if (name == "content-length") ++check.lengths;
            if (name == "transfer-encoding") check.coded = true;
            request.headers.emplace(std::move(name), value != nullptr ? value : "");
        } else {
            request.parameters.emplace(key, value != nullptr ? value : "");
        }
        return MHD_YES;
    }

    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                             const char* upload, std::size_t* uploadSize, void** context) {
        auto& server = *static_cast<MhdServer*>(cls);
        auto* exchange = static_cast<Exchange*>(*context);
        if (exchange == nullptr) {
            // The headers are all here.
            if (Link* link = linkOf(connection)) {
                const std::lock_guard lock(server.linksMutex_);
                link->waiting = false;
            }
            exchange = new Exchange();
            *context = exchange;
            exchange->request.method = method;
            exchange->request.path = url;
            HeaderCheck check{&exchange->request};
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &MhdServer::collect, &check);
            MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &MhdServer::collect, &check);
            exchange->malformed = check.problem();
            // Answered before its body, which is never read: the connection closes after it.
            if (!exchange->malformed.empty()) {
                Response refusal = plain(400, "refused: " + exchange->malformed + "\n");
                refusal.headers.emplace_back("Connection", "close");
                return server.send(connection, std::move(refusal));
            }
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (exchange->request.body.size() + *uploadSize > bodyLimit) {
                exchange->tooLarge = true;
            } else {
                exchange->request.body.append(upload, *uploadSize);
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        if (exchange->answer) return server.send(connection, std::move(*exchange->answer));
        if (exchange->dispatched) return MHD_YES;
        if (exchange->tooLarge) return server.send(connection, plain(413, "the request's body is too large\n"));
        Response refusal;
        if (server.admit_ && !server.admit_(exchange->request, refusal)) {
            return server.send(connection, std::move(refusal));
        }
        const auto route = server.routes_.find({exchange->request.method, exchange->request.path});
        if (route == server.routes_.end()) return server.send(connection, plain(404, "not found\n"));
        // The handler may wait: it runs on a thread of its own while the connection rests.
        exchange->dispatched = true;
        {
            const std::lock_guard lock(server.inFlightMutex_);
            ++server.inFlight_;
        }
        MHD_suspend_connection(connection);
        bool queued = false;
        {
            const std::lock_guard lock(server.jobsMutex_);
            if (!server.stopping_ && server.jobs_.size() < queueLimit) {
                server.jobs_.push_back({exchange, connection, &route->second});
                queued = true;
            }
        }
        if (queued) {
            server.jobsChanged_.notify_one();
        } else {
            exchange->answer = plain(503, "the server is busy\n");
            MHD_resume_connection(connection);
        }
        return MHD_YES;
    }

    static void releaseBody(void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }

    MHD_Result send(MHD_Connection* connection, Response answer) {
        MHD_Response* response = nullptr;
        if (answer.stream) {
            auto* state = new StreamState();
            state->server = this;
            state->connection = connection;
            state->next = std::move(answer.stream);
            response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, streamBlock, &MhdServer::readStream, state,
                                                         &MhdServer::endStream);
            if (response == nullptr) {
                delete state;
                return MHD_NO;
            }
            const std::lock_guard lock(streamsMutex_);
            streams_.insert(state);
        } else {
            // Sent from where the body is, held until the library is done with it: a body shared
            // with other responses is not copied for each.
            auto* body = new std::shared_ptr<const std::string>(
                answer.sharedBody ? std::move(answer.sharedBody)
                                  : std::make_shared<const std::string>(std::move(answer.body)));
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                (*body)->size(), const_cast<char*>((*body)->data()), &MhdServer::releaseBody, body);
            if (response == nullptr) {
                delete body;
                return MHD_NO;
            }
        }
        bool crowded = false;
        {
            const std::lock_guard lock(linksMutex_);
            crowded = links_.size() > keptAliveLimit;
        }
        const bool closes = std::any_of(answer.headers.begin(), answer.headers.end(),
                                        [](const auto& header) { return lowered(header.first) == "connection"; });
        if (crowded && !closes) MHD_add_response_header(response, "Connection", "close");
        MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
        for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
        for (const auto& [name, value] : defaultHeaders_) {
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    // Asked whenever the peer can take more: what the stream has, or (having nothing) the
    // connection rests until it is woken.
    static ssize_t readStream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
        auto& stream = *static_cast<StreamState*>(cls);
        MhdServer& server = *stream.server;
        while (stream.offset >= stream.pending.size()) {
            stream.pending.clear();
            stream.offset = 0;
            if (stream.ended || server.stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
            {
                const std::lock_guard lock(server.streamsMutex_);
                stream.woken = false;
            }
            StreamStep step = stream.next();
            stream.pending = std::move(step.data);
            stream.ended = step.ended;
            if (!stream.pending.empty() || stream.ended) continue;
            const std::lock_guard lock(server.streamsMutex_);
            // News came while it was asked: ask again.
            if (stream.woken) continue;
            stream.suspended = true;
            MHD_suspend_connection(stream.connection);
            return 0;
        }
        const std::size_t n = std::min(max, stream.pending.size() - stream.offset);
        stream.pending.copy(buffer, n, stream.offset);
        stream.offset += n;
        return static_cast<ssize_t>(n);
    }

    static void endStream(void* cls) {
        auto* stream = static_cast<StreamState*>(cls);
        {
            const std::lock_guard lock(stream->server->streamsMutex_);
            stream->server->streams_.erase(stream);
        }
        delete stream;
    }
};

} // namespace
} // namespace platform::http

extern "C" platform::http::Server* platformCreateHttpServer() {
    return new platform::http::MhdServer();
}
