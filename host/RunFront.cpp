#include "host/RunFront.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <iostream>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "host/HostSession.h"
#include "platform/notify/SessionBus.h"

namespace host {

using platform::cli::UsageError;
using platform::foundation::Date;
using platform::json::Json;
using platform::widgetkit::WidgetFamily;

namespace {

constexpr double day = 24 * 60 * 60;
// A command line longer than this is refused, not kept growing.
constexpr std::size_t maximumCommandLength = 1 << 20;

// Where the app stand-in takes the URLs a tap opens.
constexpr const char* appBusName = "com.brisklet.metronome.App";
constexpr const char* appObjectPath = "/com/brisklet/metronome/App";

void print(const Json& line) {
    platform::cli::printJson(line);
}

// A bad command: answered with {"error": ...}, and the session goes on.
class CommandFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const Json& member(const Json& object, const char* key) {
    static const Json none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string stringMember(const Json& object, const char* key, bool required) {
    const Json& value = member(object, key);
    if (value.is_null() && !required) return {};
    if (!value.is_string()) throw CommandFault(std::string("\"") + key + "\" must be a string");
    return value.get<std::string>();
}

double numberMember(const Json& value, const char* what) {
    if (!value.is_number()) throw CommandFault(std::string(what) + " must be a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw CommandFault(std::string(what) + " must be finite");
    return number;
}

// Drives one session: its events and the answers to commands, one JSON line each.
class Front {
public:
    Front(const RunSettings& settings, const platform::cli::GlobalOptions& global) : settings_(settings) {
        const Date start = global.now ? platform::cli::parseTime(*global.now, "--now")
                                      : platform::foundation::SystemClock().now();
        auto clock = settings.virtualClock ? SessionClock::makeVirtual(start)
                                           : SessionClock::makeReal(global.now ? std::optional(start) : std::nullopt);
        clock_ = clock.get();
        environment_ = std::make_unique<HostEnvironment>(global, std::move(clock));
        if (settings.until) {
            end_ = settings.until;
        } else if (settings.forSeconds) {
            end_ = start + *settings.forSeconds;
        } else if (settings.virtualClock && !settings.commands) {
            end_ = start + day;
        }
        HostSession::Settings sessionSettings;
        sessionSettings.budget = settings.budget;
        session_ = std::make_unique<HostSession>(environment_->services(), environment_->widgetCenter(), *clock_, sessionSettings,
                                                 [](const SessionEvent& event) { print(eventJson(event)); });
        if (settings.placements.empty()) {
            session_->placeAll();
        } else {
            for (const auto& [widget, family] : settings.placements) session_->place(*widget, family);
        }
    }

    int run() {
        // A virtual session hears nothing from outside: the same input gives the same output.
        if (!clock_->isVirtual()) connectBus();
        session_->openURL = [this](const std::string& url) {
            if (bus_) bus_->call(appBusName, appObjectPath, appBusName, "OpenURL", url, std::chrono::milliseconds(500));
        };
        session_->start();
        if (clock_->isVirtual()) return runVirtual();
        return runReal();
    }

private:
    void connectBus() {
        bus_ = platform::notify::SessionBus::connect();
        if (bus_ && !bus_->subscribe(HostWidgetCenter::reloadSignal(), [this](const std::optional<std::string>& kind) {
                if (kind) session_->reloadKind(*kind, RequestReason::reload);
            })) {
            bus_.reset();
        }
        if (!bus_) {
            std::cerr << "metronome-widgets: no session bus: reloads asked for by other processes are not heard\n";
            return;
        }
        environment_->widgetCenter().useBus(bus_);
    }

    bool ended() const { return end_ && clock_->now() >= *end_; }

    int runVirtual() {
        if (!settings_.commands) {
            session_->runUntil(*end_);
            return 0;
        }
        std::string line;
        while (!ended() && std::getline(std::cin, line)) {
            if (!handleLine(line)) return 0;
        }
        return 0;
    }

    int runReal() {
        // Ctrl-C and a polite kill end the session between steps, never in the middle of one.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
        std::string input;
        for (;;) {
            if (bus_ && !bus_->dispatch()) {
                std::cerr << "metronome-widgets: the session bus went away: reloads from other processes are no longer "
                             "heard\n";
                environment_->widgetCenter().useBus(nullptr);
                bus_.reset();
            }
            session_->runUntil(clock_->now());
            if (ended()) return 0;

            std::vector<pollfd> fds;
            fds.push_back({signalFd, POLLIN, 0});
            if (settings_.commands) fds.push_back({STDIN_FILENO, POLLIN, 0});
            if (bus_) fds.push_back({bus_->fileDescriptor(), bus_->pollEvents(), 0});
            std::optional<Date> wake = session_->nextDue();
            if (end_ && (!wake || *end_ < *wake)) wake = end_;
            int timeout = -1;
            if (wake) {
                const double seconds = wake->timeIntervalSince(clock_->now());
                timeout = seconds <= 0 ? 0 : static_cast<int>(std::min(std::ceil(seconds * 1000), 60'000.0));
            }
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                std::cerr << "metronome-widgets: waiting failed\n";
                return 1;
            }
            if (fds[0].revents & POLLIN) return 0;
            if (settings_.commands && fds[1].revents) {
                char buffer[4096];
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0) return 0; // end of input
                input.append(buffer, static_cast<std::size_t>(n));
                std::size_t newline;
                while ((newline = input.find('\n')) != std::string::npos) {
                    const std::string line = input.substr(0, newline);
                    input.erase(0, newline + 1);
                    session_->runUntil(clock_->now());
                    if (!handleLine(line)) return 0;
                }
                if (input.size() > maximumCommandLength) {
                    print(Json::object({{"error", "a command line is longer than 1 MiB"}}));
                    input.clear();
                }
            }
        }
    }

    // Answers one command line; false when the session is to end.
    bool handleLine(const std::string& line) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
        try {
            Json command;
            try {
                command = platform::json::parse(line);
            } catch (const platform::json::DecodingError& e) {
                throw CommandFault(std::string("not a JSON command: ") + e.what());
            }
            if (!command.is_object() || command.size() != 1) {
                throw CommandFault("a command is an object with one of tap, advance, render, tree, quit");
            }
            const auto& [name, body] = *command.items().begin();
            if (name == "quit") {
                print(Json::object({{"at", clock_->now().isoString()}, {"quit", true}}));
                return false;
            }
            if (name == "advance") return advance(body);
            if (name == "tap") {
                tap(body);
            } else if (name == "render" || name == "tree") {
                draw(body, name == "tree");
            } else {
                throw CommandFault("unknown command \"" + name + "\" (use tap, advance, render, tree or quit)");
            }
        } catch (const std::exception& e) {
            print(Json::object({{"error", e.what()}}));
        }
        return true;
    }

    bool advance(const Json& body) {
        if (!clock_->isVirtual()) throw CommandFault("advance needs the virtual clock (run --virtual)");
        const double seconds = numberMember(body, "advance");
        if (seconds < 0 || seconds > 366 * day) throw CommandFault("advance: seconds must be 0...31622400");
        Date target = clock_->now() + seconds;
        if (end_ && *end_ < target) target = *end_;
        session_->runUntil(target);
        print(Json::object({{"at", clock_->now().isoString()}, {"advanced", seconds}}));
        return !ended();
    }

    // The placed widget a command names: "kind", and "family" unless the kind is placed once.
    const PlacedWidget& target(const Json& body) const {
        if (!body.is_object()) throw CommandFault("the command's value must be an object");
        const std::string kind = stringMember(body, "kind", true);
        const std::string familyName = stringMember(body, "family", false);
        const PlacedWidget* found = nullptr;
        for (const auto& widget : session_->widgets()) {
            if (widget.kind() != kind) continue;
            if (!familyName.empty() && platform::widgetkit::name(widget.family) != familyName) continue;
            if (found != nullptr) throw CommandFault(kind + " is placed in several families: give \"family\"");
            found = &widget;
        }
        if (found == nullptr) {
            throw CommandFault(kind + (familyName.empty() ? "" : " " + familyName) + " is not placed");
        }
        return *found;
    }

    // The drawing options a command may carry, as the render command takes them.
    static RenderOptions drawingOptions(const Json& body) {
        DrawingOptionTexts texts;
        if (auto v = stringMember(body, "mode", false); !v.empty()) texts.mode = v;
        if (auto v = stringMember(body, "appearance", false); !v.empty()) texts.appearance = v;
        if (auto v = stringMember(body, "dynamicType", false); !v.empty()) texts.dynamicType = v;
        texts.size = stringMember(body, "size", false);
        texts.tint = stringMember(body, "tint", false);
        texts.locale = stringMember(body, "locale", false);
        if (const Json& scale = member(body, "scale"); !scale.is_null()) texts.scale = numberMember(scale, "scale");
        if (const Json& redacted = member(body, "redacted"); !redacted.is_null()) {
            if (!redacted.is_boolean()) throw CommandFault("\"redacted\" must be true or false");
            texts.redacted = redacted.get<bool>();
        }
        RenderOptions options;
        readDrawingOptions(texts, options);
        return options;
    }

    void tap(const Json& body) {
        const PlacedWidget& widget = target(body);
        const Json& at = member(body, "at");
        if (!at.is_array() || at.size() != 2) throw CommandFault("tap: \"at\" must be [x, y] in points");
        const platform::ui::Point point{numberMember(at[0], "x"), numberMember(at[1], "y")};
        // The tap's event is its answer.
        session_->tap(widget.kind(), widget.family, point, drawingOptions(body));
    }

    void draw(const Json& body, bool tree) {
        const PlacedWidget& widget = target(body);
        std::optional<Date> moment;
        if (const std::string text = stringMember(body, "at", false); !text.empty()) {
            moment = Date::parse(text);
            if (!moment) throw CommandFault("\"at\": \"" + text + "\" is not a time");
        }
        const std::string out = tree ? std::string() : stringMember(body, "out", true);
        const RenderedWidget drawn = session_->draw(widget.kind(), widget.family, drawingOptions(body), moment);
        Json answer = Json::object();
        answer["at"] = clock_->now().isoString();
        answer["kind"] = widget.kind();
        answer["family"] = std::string(platform::widgetkit::name(widget.family));
        answer["entry"] = *session_->entryAt(widget, moment.value_or(clock_->now()));
        if (tree) {
            // What a tap left on the widget: its content shown as out of date, toggles flipped.
            answer["pending"] = widget.pending;
            Json flipped = Json::array();
            for (const auto& intent : widget.flipped) {
                flipped.push_back(Json::object({{"intent", intent.type},
                                                {"parameters", platform::intents::parametersJson(intent.parameters)}}));
            }
            answer["flipped"] = std::move(flipped);
            answer["tree"] = drawn.treeJson();
        } else {
            drawn.write(out);
            answer["rendered"] = out;
        }
        print(answer);
    }

    RunSettings settings_;
    SessionClock* clock_ = nullptr;
    std::unique_ptr<HostEnvironment> environment_;
    std::unique_ptr<HostSession> session_;
    std::shared_ptr<platform::notify::SessionBus> bus_;
    std::optional<Date> end_;
};

} // namespace

std::vector<std::pair<const HostedWidget*, WidgetFamily>> parsePlacement(const std::string& text) {
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const HostedWidget* widget = findWidget(kind);
    if (widget == nullptr) throw UsageError("--place: unknown widget kind \"" + kind + "\"");
    std::vector<std::pair<const HostedWidget*, WidgetFamily>> placements;
    if (colon == std::string::npos) {
        for (const auto family : widget->configuration.supportedFamilies) placements.emplace_back(widget, family);
        return placements;
    }
    const std::string familyName = text.substr(colon + 1);
    const auto family = platform::widgetkit::parseWidgetFamily(familyName);
    if (!family || !widget->configuration.supports(*family)) {
        throw UsageError("--place: " + kind + " is not offered in \"" + familyName + "\"");
    }
    placements.emplace_back(widget, *family);
    return placements;
}

int runSessionFront(const RunSettings& settings, const platform::cli::GlobalOptions& global) {
    Front front(settings, global);
    return front.run();
}

} // namespace host
