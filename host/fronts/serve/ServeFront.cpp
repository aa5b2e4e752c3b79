#include "host/fronts/serve/ServeFront.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/random.h>

#include "host/fronts/AppHandOver.h"
#include "host/fronts/live/SessionCommands.h"
#include "host/fronts/serve/EventStream.h"
#include "host/fronts/serve/PageRequests.h"
#include "host/render/WidgetRendering.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Trace.h"
#include "platform/http/HttpServer.h"
#include "platform/runloop/ForegroundLoop.h"
#include "platform/ui/RenderBackend.h"
#include "platform/ui/Transition.h"

namespace host {

using platform::cli::CommandError;
using platform::cli::UsageError;
using platform::json::Json;

namespace {

using namespace std::chrono_literals;

// How long a request waits for the session before it is answered "busy".
constexpr auto sessionWait = 10s;
// An idle event stream says it is alive this often, and at least twice in the idle timeout.
constexpr auto keepAliveInterval = 15s;

// The page's own assets, read once and shared by every answer: nothing else is served from the
// file system.
struct PageAssets {
    std::shared_ptr<const std::string> html, script, style;
};

std::string readAsset(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) throw CommandError("cannot read the page's " + file.string());
    return text.str();
}

PageAssets loadAssets(const std::string& token) {
    const auto folder = resourcesDirectory() / "page";
    std::string html = readAsset(folder / "index.html");
    const std::string mark = "{{token}}";
    const auto at = html.find(mark);
    if (at == std::string::npos) throw CommandError("the page's index.html has no place for its token");
    html.replace(at, mark.size(), token);
    return {std::make_shared<const std::string>(std::move(html)),
            std::make_shared<const std::string>(readAsset(folder / "page.js")),
            std::make_shared<const std::string>(readAsset(folder / "page.css"))};
}

// What a certificate or key file holds: PEM text, read whole. Nothing of it is ever said.
std::string readPem(const std::filesystem::path& file, const char* option) {
    constexpr std::uintmax_t limit = std::uintmax_t{1} << 20;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || !std::filesystem::is_regular_file(file, error)) {
        throw CommandError(std::string(option) + ": cannot read " + file.string());
    }
    if (size > limit) throw CommandError(std::string(option) + ": " + file.string() + " is larger than 1 MB");
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) throw CommandError(std::string(option) + ": cannot read " + file.string());
    if (text.find("-----BEGIN ") == std::string::npos) {
        throw CommandError(std::string(option) + ": " + file.string() + " is not PEM");
    }
    return text;
}

// The value of the cookie `name` in a Cookie header ("a=1; b=2"), or empty.
std::string cookie(const std::string& header, const std::string& name) {
    for (std::size_t at = 0; at < header.size();) {
        auto end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string_view pair(header.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        at = end + 1;
    }
    return {};
}

// 128 random bits in hex: what a tap must carry, and off loopback what every request must.
std::string randomToken() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw CommandError("cannot read random bytes for the session's token");
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

// Compares without stopping at the first difference, so that timing tells nothing.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

using platform::http::Request;
using platform::http::Response;

class Front {
public:
    Front(const ServeSettings& settings, const platform::cli::GlobalOptions& global)
        : settings_(settings), token_(randomToken()), assets_(loadAssets(token_)),
          live_(settings.session, global, [this](const SessionEvent& event) { onEvent(event); }),
          board_(live_.session(), versions_), commands_(live_.session(), live_.clock(), live_.end()) {
        server_ = platform::http::loadServer().orThrow();
    }

    int run() {
        // Before any thread starts: Ctrl-C and kill go to the loop, whichever thread they reach.
        platform::runloop::ForegroundLoop::holdStopSignals();
        // A page that cannot draw is no page: said before an address is given.
        if (const auto backend = platform::ui::loadRenderBackend(); !backend) throw CommandError(backend.error());
        // Posted before the server serves (bind), so that it runs before any request: the page's
        // first state says what warming learned. The mailbox takes it: nothing closes it before
        // `ending` does.
        (void)mailbox_.post([this] { board_.warm(); });
        if (!bind()) return 1;
        // The key is handed over here, once, and nowhere else.
        std::cout << address_ << (key_.empty() ? "" : "?key=" + key_) << std::endl;
        std::cerr << "metronome-widgets: the live page is at " << address_
                  << (key_.empty() ? "" : " (with the key the address above carries)")
                  << (settings_.readCommands ? " (end with Ctrl-C, quit or end of input)\n" : " (end with Ctrl-C)\n");
        // Requests wait in the mailbox until the loop runs. However the loop ends (an error
        // among them), waiting requests are answered, streams end, the server stops and its
        // thread is joined.
        std::thread listener([this] { server_->listen(); });
        struct Ending {
            Front& front;
            std::thread& listener;
            ~Ending() {
                front.mailbox_.close();
                front.events_.close();
                front.server_->wakeStreams();
                front.server_->stop();
                listener.join();
            }
        } ending{*this, listener};
        live_.start();
        std::function<bool(const std::string&)> onLine;
        if (settings_.readCommands) onLine = [this](const std::string& line) { return handleLine(line); };
        // A tap's answer is its event, as run gives it, printed here unless every event is.
        if (!settings_.printEvents)
            commands_.answerTap = [](const events::Tapped& e) { platform::cli::printJson(events::eventJson(e)); };
        return live_.runLoop(onLine, &mailbox_);
    }

private:
    bool bind() {
        server_->setDefaultHeaders({
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Frame-Options", "DENY"},
            {"Cache-Control", "no-store"},
            // No other site may load what the page shows (a picture embedded elsewhere would tell
            // that site whether a practice session runs).
            {"Cross-Origin-Resource-Policy", "same-origin"},
            {"Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' "
                                        "blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                        "frame-ancestors 'none'"},
        });
        server_->setIdleTimeout(settings_.idleTimeout);
        server_->setAdmission([this](const Request& request, Response& response) { return admit(request, response); });
        tls_ = !settings_.tlsCertificate.empty();
        if (tls_)
            server_->setTls(readPem(settings_.tlsCertificate, "--tls-cert"), readPem(settings_.tlsKey, "--tls-key"));
        scheme_ = tls_ ? "https" : "http";
        route();
        const auto port = server_->bind(settings_.host, settings_.port);
        if (!port) {
            std::cerr << "metronome-widgets: error: cannot listen on " << settings_.host << ":" << settings_.port
                      << " (" << port.error() << ")\n";
            return false;
        }
        // Loopback is what the address bound is, not what its name looks like.
        const bool loopback = server_->loopback();
        if (!loopback && settings_.allowedHosts.empty()) {
            throw UsageError("--host: " + settings_.host +
                             " is not a loopback address; a tap changes the store, so name what the page answers "
                             "to there with --allow-host NAME (the address itself, or the name others use)");
        }
        // Off loopback the page's token is no secret (the page hands it to whoever asks), so
        // every request needs a key of its own: the printed address carries it, and a browser
        // that opens that address keeps it as a cookie.
        if (!loopback) {
            key_ = randomToken();
            cookieName_ = (tls_ ? "__Host-metronome-key-" : "metronome-key-") + std::to_string(*port);
            std::cerr << "metronome-widgets: warning: serving on " << settings_.host << " over "
                      << (tls_ ? "HTTPS" : "plain HTTP")
                      << ": only a browser that opened the address printed on standard output (it carries the "
                         "page's key, good until serve ends) sees the widgets and taps them, and whoever has that "
                         "address has the key; "
                      << (tls_ ? "what the page sends is encrypted, and a browser trusts it only if it trusts the "
                                 "certificate\n"
                               : "but the key, the cookie it leaves and everything the page shows travel readable on "
                                 "the network, for anyone on the way to read and use (--tls-cert and --tls-key "
                                 "serve HTTPS)\n");
        }
        const auto bracketed = [](const std::string& name) {
            return name.find(':') != std::string::npos && !name.starts_with("[") ? "[" + name + "]" : name;
        };
        const std::string suffix = ":" + std::to_string(*port);
        address_ = scheme_ + "://" + bracketed(settings_.host) + suffix + "/";
        // The name given and the address it bound, each with the port (and without it on the
        // scheme's own port, where a browser leaves it out).
        allowedHosts_ = {bracketed(settings_.host) + suffix};
        if (const auto bound = server_->boundAddress(); !bound.empty() && bound != settings_.host) {
            allowedHosts_.push_back(bracketed(bound) + suffix);
        }
        if (loopback) {
            for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) allowedHosts_.push_back(name + suffix);
        }
        for (const auto& name : settings_.allowedHosts) allowedHosts_.push_back(bracketed(name) + suffix);
        if (*port == (tls_ ? 443 : 80)) {
            for (std::size_t i = 0, n = allowedHosts_.size(); i < n; ++i) {
                allowedHosts_.push_back(allowedHosts_[i].substr(0, allowedHosts_[i].size() - suffix.size()));
            }
        }
        return true;
    }

    // The Host must be the page's own (no DNS rebinding), off loopback the key given (the page's
    // address with it, or the cookie that leaves), an Origin the page's (no cross-site use), and
    // the API is the page's alone: what a browser says comes from another site (an <img> of a
    // picture there, a request from another port of this machine, which is the same site) is
    // refused before it costs the session anything. The page itself may be opened from anywhere.
    bool admit(const Request& request, Response& response) const {
        const std::string host = request.header("host").value_or("");
        const bool knownHost = std::find(allowedHosts_.begin(), allowedHosts_.end(), host) != allowedHosts_.end();
        if (!knownHost) return refuse(response, 403, "refused: the Host is not this page's");
        if (!key_.empty() && !keyed(request, response)) return false;
        if (const auto origin = request.header("origin"); origin && *origin != scheme_ + "://" + host) {
            return refuse(response, 403, "refused: the Origin is not this page's");
        }
        if (const auto site = request.header("sec-fetch-site");
            site && (*site == "cross-site" || *site == "same-site") && request.path.starts_with("/api/")) {
            return refuse(response, 403, "refused: the page's API answers the page alone, not another site");
        }
        return true;
    }

    // The page's address with the key leaves it as a cookie (HttpOnly: no script reads it; Strict:
    // no other site's request carries it) and sends the browser to the address without it, so
    // that the key stays neither in the address bar nor in the history.
    bool keyed(const Request& request, Response& response) const {
        if (const auto given = request.parameter("key"); given && request.method == "GET" && request.path == "/") {
            if (!sameSecret(*given, key_)) return refuse(response, 403, "refused: that is not the page's key");
            response.status = 303;
            response.headers.emplace_back("Location", "/");
            response.headers.emplace_back("Set-Cookie", cookieName_ + "=" + key_ +
                                                            "; Path=/; HttpOnly; SameSite=Strict" +
                                                            (tls_ ? "; Secure" : ""));
            response.body = "the page is at /\n";
            return false;
        }
        if (sameSecret(cookie(request.header("cookie").value_or(""), cookieName_), key_)) return true;
        return refuse(response, 403, "refused: open the page at the address serve printed, which carries its key");
    }

    static bool refuse(Response& response, int status, const std::string& why) {
        response.status = status;
        response.contentType = "text/plain; charset=utf-8";
        response.body = why + "\n";
        return false;
    }

    // An error of the session as the page reads it: {"error", "field"}.
    static void refuse(Response& response, int status, const platform::foundation::Error& error) {
        response.status = status;
        Json body = Json::object({{"error", error.message()}});
        if (!error.field().empty()) body["field"] = error.field();
        content(response, body.dump(), "application/json");
    }

    static void content(Response& response, std::string body, const char* contentType) {
        response.body = std::move(body);
        response.contentType = contentType;
    }
    static void content(Response& response, std::shared_ptr<const std::string> body, const char* contentType) {
        response.sharedBody = std::move(body);
        response.contentType = contentType;
    }

    void route() {
        server_->get("/", [this](const Request&, Response& response) {
            content(response, assets_.html, "text/html; charset=utf-8");
        });
        server_->get("/page.js", [this](const Request&, Response& response) {
            content(response, assets_.script, "text/javascript; charset=utf-8");
        });
        server_->get("/page.css", [this](const Request&, Response& response) {
            content(response, assets_.style, "text/css; charset=utf-8");
        });
        // Browsers ask for an icon; the page has none.
        server_->get("/favicon.ico", [](const Request&, Response& response) { response.status = 204; });
        server_->get("/api/state", [this](const Request& request, Response& response) {
            std::string locale = request.parameter("locale").value_or("");
            if (!locale.empty() && !isLocaleName(locale)) {
                refuse(response, 400, "locale: \"" + locale + "\" is not a locale such as en or de_DE");
                return;
            }
            if (auto body = attempt<std::string>(response, [this, locale = std::move(locale)] {
                    return pageStateJson(board_.state(locale)).dump();
                })) {
                content(response, std::move(*body), "application/json");
            }
        });
        server_->get("/api/picture", [this](const Request& request, Response& response) {
            platform::foundation::trace("picture asked");
            // The job keeps a copy: it may outlive a request that stopped waiting.
            auto picture = attempt<PagePicture>(response, [this, parameters = request.parameters] {
                return board_.picture(pictureQueryOf(parameters));
            });
            if (!picture) return;
            std::ostringstream size;
            size << picture->size.width << "x" << picture->size.height;
            response.headers.emplace_back("X-Size", size.str());
            response.headers.emplace_back("X-Running-Timer", picture->runningTimer ? "1" : "0");
            response.headers.emplace_back("X-Pending", picture->pending ? "1" : "0");
            response.headers.emplace_back("X-Picture", std::to_string(picture->serial));
            if (picture->animation) {
                // The change plays once, for the platform's time, and ends on the picture.
                std::ostringstream seconds;
                seconds << platform::ui::entryChangeSeconds;
                response.headers.emplace_back("X-Transition", seconds.str());
                content(response, std::move(picture->animation), "image/apng");
            } else {
                content(response, std::move(picture->png), "image/png");
            }
            platform::foundation::trace("picture answered");
        });
        // The session taps at once and goes on; the tap's answer goes back whenever the session
        // has it: at once, or once the app said what became of an intent handed to it (or its
        // time ran out). No thread waits for the app meanwhile.
        server_->postLater(
            "/api/tap",
            [this](const Request& request, const platform::http::Reply& reply) {
                Response response;
                if (!sameSecret(request.header("x-session-token").value_or(""), token_)) {
                    refuse(response, 403, "refused: a tap needs the page's token");
                    reply(std::move(response));
                    return;
                }
                Json body;
                try {
                    body = Json::parse(request.body);
                } catch (const Json::exception&) {
                    refuse(response, 400, "a tap is a JSON object");
                    reply(std::move(response));
                    return;
                }
                const auto tapped = attempt<bool>(response, [this, body = std::move(body), reply] {
                    // The tap's event, with the version of the picture it left.
                    const auto answered = [reply](const PageTap& done) {
                        Json line = events::eventJson(done.event);
                        line["version"] = done.version;
                        Response answer;
                        content(answer, line.dump(), "application/json");
                        reply(std::move(answer));
                    };
                    // While the app is asked, the page is told that the tap's picture is held.
                    if (const auto held = board_.tap(tapRequestOf(body), answered)) {
                        events_.publish(heldJson(*held).dump());
                        server_->wakeStreams();
                    }
                    return true;
                });
                if (!tapped) reply(std::move(response));
            },
            sessionWait + appPatience + 1s);
        // A stream starts with the latest events kept, so that a page's log shows what came
        // before it; those come as "history" events, which a page lists but does not announce.
        server_->get("/api/events", [this](const Request&, Response& response) {
            response.contentType = "text/event-stream";
            response.headers.emplace_back("X-Accel-Buffering", "no");
            response.stream = [this, joined = events_.last(), seen = std::uint64_t{0},
                               lastSent = std::chrono::steady_clock::now()]() mutable {
                return stream(joined, seen, lastSent);
            };
        });
    }

    // One step of an event stream, never waiting: what came since `seen` (up to `joined`, the
    // last before the stream opened, as history), a keep-alive line when it has said nothing for
    // a while, or nothing yet.
    platform::http::StreamStep stream(std::uint64_t joined, std::uint64_t& seen,
                                      std::chrono::steady_clock::time_point& lastSent) {
        const auto batch = events_.after(seen);
        if (batch.closed) return {{}, true};
        std::string text;
        for (std::size_t i = 0; i < batch.items.size(); ++i) {
            if (batch.first + i <= joined) text += "event: history\n";
            text += "data: " + batch.items[i] + "\n\n";
        }
        const auto now = std::chrono::steady_clock::now();
        if (text.empty() && now - lastSent >= std::min<std::chrono::steady_clock::duration>(
                                                  keepAliveInterval, std::chrono::seconds(settings_.idleTimeout) / 2))
            text = ": alive\n\n";
        if (!text.empty()) lastSent = now;
        seen = batch.last;
        return {std::move(text), false};
    }

    // Runs `job` on the session's thread and gives what it gives; a bad request is answered 400
    // with the error as JSON, a session that does not answer 503 (and then the job never runs:
    // a tap answered 503 is not performed later). The job must own what it uses.
    template <class R>
    std::optional<R> attempt(Response& response, std::function<R()> job) {
        try {
            return mailbox_.call(std::move(job), sessionWait);
        } catch (const platform::runloop::Mailbox::Unanswered& e) {
            refuse(response, 503, e.what());
        } catch (const platform::foundation::Error& e) {
            refuse(response, e.kind() == platform::foundation::Error::Kind::failed ? 503 : 400, e);
        } catch (const std::exception& e) {
            refuse(response, 500, e.what());
        }
        return std::nullopt;
    }

    // {"at", "event": "tapping", "kind", "family", "version"}: a widget's picture held while the
    // app is asked about its tap.
    static Json heldJson(const HeldTap& held) {
        Json line = Json::object({{"at", held.at.isoString()}, {"event", "tapping"}});
        addTargetJson(held.widget, line);
        line["version"] = held.version;
        return line;
    }

    // On the session's thread.
    void onEvent(const SessionEvent& event) {
        versions_.note(event);
        Json line = eventJson(event);
        if (settings_.printEvents) platform::cli::printJson(line);
        line["version"] = versions_.of(event);
        events_.publish(line.dump());
        if (const auto type = line.find("event"); type != line.end() && type->is_string()) {
            platform::foundation::trace("event on the stream:", type->get_ref<const std::string&>());
        }
        server_->wakeStreams();
    }

    // A line of standard input: "quit", or a session command.
    bool handleLine(const std::string& line) {
        if (line == "quit") return false;
        const auto answer = commands_.handle(line);
        if (answer.line) platform::cli::printJson(*answer.line);
        return !answer.ends;
    }

    ServeSettings settings_;
    std::string token_;
    PageAssets assets_;
    PageVersions versions_;
    EventStream events_;
    platform::runloop::Mailbox mailbox_;
    LiveSession live_;
    PageBoard board_;
    SessionCommands commands_;
    std::unique_ptr<platform::http::Server> server_;
    std::string address_;
    std::vector<std::string> allowedHosts_;
    bool tls_ = false;
    std::string scheme_ = "http";
    // Off loopback: what every request must carry, and the cookie that carries it.
    std::string key_, cookieName_;
};

} // namespace

int runServeFront(const ServeSettings& settings, const platform::cli::GlobalOptions& global) {
    for (const auto& name : settings.allowedHosts) {
        const bool plain =
            !name.empty() && name.size() <= 253 &&
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
                std::string::npos;
        if (!plain) throw UsageError("--allow-host: \"" + name + "\" is not a host name or address");
    }
    if (settings.port < 0 || settings.port > 65535) throw UsageError("--port: must be 0...65535");
    Front front(settings, global);
    return front.run();
}

} // namespace host
