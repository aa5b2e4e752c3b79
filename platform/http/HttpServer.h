#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace platform::http {

// A request as a handler sees it.
struct Request {
    std::string method;
    std::string path;
    // The query's parameters, the first value of each.
    std::map<std::string, std::string> parameters;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;

    std::optional<std::string> parameter(const std::string& name) const;
    // `name` in lower case.
    std::optional<std::string> header(const std::string& name) const;
};

// What a streamed body has ready: some text, nothing yet, or its end.
struct StreamStep {
    std::string data;
    bool ended = false;
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // Set: the body instead, shared with other responses (a cached picture), sent from where it
    // is and let go when the last response holding it is done: a thousand slow readers of one
    // picture hold one copy of it.
    std::shared_ptr<const std::string> sharedBody;
    std::vector<std::pair<std::string, std::string>> headers;
    // Set: the body is streamed instead (an event stream), in pieces. Asked, on the server's own
    // thread and never blocking, whenever the peer can take more: what is ready now. Having
    // answered nothing, it is asked again after `Server::wakeStreams`, or within a second.
    std::function<StreamStep()> stream;
};

using Handler = std::function<void(const Request&, Response&)>;
// How a handler that answers later gives its answer: once (any further call is ignored), from any
// thread, at once or when what it waits for comes.
using Reply = std::function<void(Response)>;
using LaterHandler = std::function<void(const Request&, const Reply&)>;

// An HTTP/1.1 server on a well-kept library. It lives in a module of its own, loaded only by what
// serves, so that no other command pays for the library. Connections are handled by events, not
// a thread each: a slow client or an open event stream holds no thread, and every connection is
// bounded (its memory, an idle timeout, a deadline for its request's headers, how many at once,
// waiting for their headers from one address, from one address off loopback, and in all). Handlers
// run on a few threads of their own and may wait; a request that finds them all busy and
// a long queue is answered 503. What waits long (for another program) answers later instead,
// holding no thread meanwhile.
class Server {
public:
    virtual ~Server() = default;

    // Every response carries these headers.
    virtual void setDefaultHeaders(std::vector<std::pair<std::string, std::string>> headers) = 0;
    // How long a connection may say nothing before it is closed (default 30 s); before bind(). A
    // request's headers are due within 10 s of its connection opening or the previous answer on
    // it, or within this when shorter.
    virtual void setIdleTimeout(unsigned seconds) = 0;
    // Serves HTTPS with this certificate (or chain) and its private key, both PEM; before bind().
    virtual void setTls(std::string certificate, std::string key) = 0;
    // Asked of every request before its route; false: the response it filled is sent as it is.
    virtual void setAdmission(std::function<bool(const Request&, Response&)> admit) = 0;
    // Routes for exactly this path; anything else is 404.
    virtual void get(const std::string& path, Handler handler) = 0;
    virtual void post(const std::string& path, Handler handler) = 0;
    // A POST answered through `reply`, whenever it comes; its connection rests meanwhile, holding
    // no thread. Not answered within `patience`, or when the server stops, it is answered 503.
    virtual void postLater(const std::string& path, LaterHandler handler, std::chrono::milliseconds patience) = 0;
    // Binds to `host` (an address or a name) and `port` (0: any free port), never sharing the port
    // with another server, and starts serving; the port bound.
    virtual foundation::Result<int> bind(const std::string& host, int port) = 0;
    // Whether the address bound is a loopback one (127.0.0.0/8 or ::1), whatever name was given.
    virtual bool loopback() const = 0;
    // The address bound, as numbers ("127.0.0.1", "::1"), whatever name was given; empty before.
    virtual std::string boundAddress() const = 0;
    // Asks every waiting stream for what it has now; from any thread.
    virtual void wakeStreams() = 0;
    // Waits on the calling thread until `stop`.
    virtual void listen() = 0;
    // Ends serving: requests waiting for a handler or a later reply are answered 503, streams
    // end, connections close. From any thread.
    virtual void stop() = 0;
};

// Loads the module: from $WIDGET_HTTP_MODULE when set, else from the modules' folder beside the
// program (see InstalledFiles.h).
foundation::Result<std::unique_ptr<Server>> loadServer();

} // namespace platform::http

// The module's one entry point.
extern "C" platform::http::Server* platformCreateHttpServer();
