// The HTTP server on cpp-httplib: routes for exact paths, an admission check before them, and
// streamed bodies for event streams.

#include <algorithm>
#include <cctype>

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/http/HttpServer.h"

namespace platform::http {
namespace {

// A path as a pattern that matches exactly it.
std::string exactly(const std::string& path) {
    // The library reads a route as a regular expression, so punctuation is escaped: "/a.b" becomes
    // "/a\.b", which no longer matches "/axb".
    std::string pattern;
    for (const char c : path) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Copies the library's request into the form handlers take. Both admission and routes go through
// here, so they see names and values under the same rules.
Request requestOf(const httplib::Request& from) {
    Request request;
    request.method = from.method;
    request.path = from.path;
    // The library's map may hold a name several times, and emplace leaves an existing entry alone:
    // "x=1&x=2" yields "1". Repeated headers are treated likewise.
    for (const auto& [name, value] : from.params) request.parameters.emplace(name, value);
    for (const auto& [name, value] : from.headers) {
        std::string lower = name;
        // Lower-casing the stored names is what lets Request::header use an exact lookup. The
        // lambda takes an unsigned char because tolower is undefined for negative values other
        // than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        request.headers.emplace(std::move(lower), value);
    }
    request.body = from.body;
    return request;
}

// Takes the answer by value so that its body or stream can be moved out rather than copied.
void send(Response response, httplib::Response& to) {
    to.status = response.status;
    for (const auto& [name, value] : response.headers) to.set_header(name, value);
    if (!response.stream) {
        // As set_content does, without copying the body (this library's takes it by reference).
        to.body = std::move(response.body);
        to.set_header("Content-Type", response.contentType);
        return;
    }
    to.set_chunked_content_provider(response.contentType, [stream = std::move(response.stream)](
                                                              std::size_t, httplib::DataSink& sink) {
        const StreamWriter writer = [&sink](std::string_view piece) { return sink.write(piece.data(), piece.size()); };
        if (!stream(writer)) sink.done();
        return true;
    });
}

class HttplibServer final : public Server {
public:
    HttplibServer() {
        // A connection occupies a pool thread while it is served, open streams included, so 32
        // bounds how many are served at once; further ones wait in the pool's queue. The library
        // deletes the pool.
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // Not the library's default SO_REUSEPORT: no second server may share the port. No Nagle
        // delay either (the accepted connections inherit it): a picture's last segment would
        // otherwise wait for the browser's delayed acknowledgement, some 40 ms.
        server_.set_socket_options([](socket_t socket) {
            const int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        });
        server_.set_tcp_nodelay(true);
        // Limits a request body to 65,536 bytes; the library refuses larger ones before the
        // handler runs.
        server_.set_payload_max_length(std::size_t{64} * 1024);
        // A kept-alive connection is closed after this many requests, and the client has to
        // connect again.
        server_.set_keep_alive_max_count(1000);
    }

    void setDefaultHeaders(std::vector<std::pair<std::string, std::string>> headers) override {
        httplib::Headers all;
        for (auto& [name, value] : headers) all.emplace(std::move(name), std::move(value));
        server_.set_default_headers(std::move(all));
    }

    void setAdmission(std::function<bool(const Request&, Response&)> admit) override {
        // Runs ahead of route matching, so unknown paths are checked as well. Unhandled lets
        // routing go on; Handled ends it with the refusal already filled in. When admitted,
        // whatever was written into the refusal is dropped.
        server_.set_pre_routing_handler(
            [admit = std::move(admit)](const httplib::Request& request, httplib::Response& response) {
                Response refusal;
                if (admit(requestOf(request), refusal)) return httplib::Server::HandlerResponse::Unhandled;
                send(std::move(refusal), response);
                return httplib::Server::HandlerResponse::Handled;
            });
    }

    void get(const std::string& path, Handler handler) override {
        server_.Get(exactly(path), adapt(std::move(handler)));
    }
    void post(const std::string& path, Handler handler) override {
        server_.Post(exactly(path), adapt(std::move(handler)));
    }

    // Only claims the address; connections are accepted once listen() runs, so this must succeed
    // first.
    std::optional<int> bind(const std::string& host, int port) override {
        if (port == 0) {
            const int bound = server_.bind_to_any_port(host);
            // With port 0 the system picks one, and the library reports failure as a negative
            // number, which becomes absent.
            return bound > 0 ? std::optional(bound) : std::nullopt;
        }
        return server_.bind_to_port(host, port) ? std::optional(port) : std::nullopt;
    }

    // Blocks the calling thread until stop() is called from another one.
    void listen() override { server_.listen_after_bind(); }
    void stop() override { server_.stop(); }

private:
    // Wraps a handler in the library's signature. Each request gets a fresh Response, so a handler
    // that sets nothing answers 200 with an empty text body. Handlers run on the pool's threads,
    // several at a time, so state they share needs its own locking.
    static httplib::Server::Handler adapt(Handler handler) {
        return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            Response answer;
            handler(requestOf(request), answer);
            send(std::move(answer), response);
        };
    }

    httplib::Server server_;
};

} // namespace
} // namespace platform::http

// C linkage keeps the name unmangled, since loadServer finds this function by its plain name.
// Ownership of the new object passes to the caller.
extern "C" platform::http::Server* platformCreateHttpServer() {
    return new platform::http::HttplibServer();
}
