#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Writes the next piece of a streamed body; false once the peer has gone.
using StreamWriter = std::function<bool(std::string_view)>;

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Set: the body is streamed instead, in pieces: called again and again with the writer for as
    // long as it returns true.
    std::function<bool(const StreamWriter&)> stream;
};

using Handler = std::function<void(const Request&, Response&)>;

// An HTTP/1.1 server on a well-kept library. It lives in a module of its own, loaded only by what
// serves, so that no other command pays for the library and the TLS and compression libraries
// behind it. Handlers run on the server's threads.
class Server {
public:
    virtual ~Server() = default;

    // Every response carries these headers.
    virtual void setDefaultHeaders(std::vector<std::pair<std::string, std::string>> headers) = 0;
    // Asked of every request before its route; false: the response it filled is sent as it is.
    virtual void setAdmission(std::function<bool(const Request&, Response&)> admit) = 0;
    // Routes for exactly this path; anything else is 404.
    virtual void get(const std::string& path, Handler handler) = 0;
    virtual void post(const std::string& path, Handler handler) = 0;
    // Binds to `host` and `port` (0: any free port), never sharing the port with another server;
    // the port bound, or absent.
    virtual std::optional<int> bind(const std::string& host, int port) = 0;
    // Serves on the calling thread until `stop`.
    virtual void listen() = 0;
    virtual void stop() = 0;
};

// Loads the module: from $WIDGET_HTTP_MODULE when set, else from the modules' folder beside the
// program (see InstalledFiles.h). Null, with a reason, when it cannot be loaded.
std::unique_ptr<Server> loadServer(std::string& error);

} // namespace platform::http

// The module's one entry point.
extern "C" platform::http::Server* platformCreateHttpServer();
