#include "platform/notify/SessionBus.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <systemd/sd-bus.h>

namespace platform::notify {
namespace {

// sd-bus, loaded on first use: a process that never touches the bus (a timeline request) does
// not pay for loading libsystemd and everything it pulls in.
struct SdBus {
    decltype(&::sd_bus_open_user) open_user = nullptr;
    decltype(&::sd_bus_emit_signal) emit_signal = nullptr;
    decltype(&::sd_bus_match_signal) match_signal = nullptr;
    decltype(&::sd_bus_message_read) message_read = nullptr;
    decltype(&::sd_bus_process) process = nullptr;
    decltype(&::sd_bus_wait) wait = nullptr;
    decltype(&::sd_bus_slot_unref) slot_unref = nullptr;
    decltype(&::sd_bus_get_fd) get_fd = nullptr;
    decltype(&::sd_bus_get_events) get_events = nullptr;
    decltype(&::sd_bus_get_unique_name) get_unique_name = nullptr;
    decltype(&::sd_bus_message_get_sender) message_get_sender = nullptr;
    decltype(&::sd_bus_call_method) call_method = nullptr;
    decltype(&::sd_bus_set_method_call_timeout) set_method_call_timeout = nullptr;
    decltype(&::sd_bus_error_free) error_free = nullptr;
    decltype(&::sd_bus_message_unref) message_unref = nullptr;
    decltype(&::sd_bus_message_ref) message_ref = nullptr;
    decltype(&::sd_bus_request_name) request_name = nullptr;
    decltype(&::sd_bus_add_object) add_object = nullptr;
    decltype(&::sd_bus_message_get_interface) message_get_interface = nullptr;
    decltype(&::sd_bus_message_get_member) message_get_member = nullptr;
    decltype(&::sd_bus_reply_method_return) reply_method_return = nullptr;
    decltype(&::sd_bus_reply_method_errorf) reply_method_errorf = nullptr;
    decltype(&::sd_bus_get_n_queued_write) get_n_queued_write = nullptr;
    decltype(&::sd_bus_is_ready) is_ready = nullptr;
    decltype(&::sd_bus_close_unref) close_unref = nullptr;
    decltype(&::sd_bus_call_method_async) call_method_async = nullptr;
    decltype(&::sd_bus_get_timeout) get_timeout = nullptr;
    decltype(&::sd_bus_message_is_method_error) message_is_method_error = nullptr;
    decltype(&::sd_bus_message_get_error) message_get_error = nullptr;
};

template <class F>
[[nodiscard]] bool load(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Absent when libsystemd cannot be loaded; then there is no bus.
const SdBus* sdBus() {
    static const SdBus* api = []() -> const SdBus* {
        void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static SdBus loaded;
        const bool ok = load(library, "sd_bus_open_user", loaded.open_user) &&
                        load(library, "sd_bus_emit_signal", loaded.emit_signal) &&
                        load(library, "sd_bus_match_signal", loaded.match_signal) &&
                        load(library, "sd_bus_message_read", loaded.message_read) &&
                        load(library, "sd_bus_process", loaded.process) && load(library, "sd_bus_wait", loaded.wait) &&
                        load(library, "sd_bus_slot_unref", loaded.slot_unref) &&
                        load(library, "sd_bus_get_fd", loaded.get_fd) &&
                        load(library, "sd_bus_get_events", loaded.get_events) &&
                        load(library, "sd_bus_get_unique_name", loaded.get_unique_name) &&
                        load(library, "sd_bus_message_get_sender", loaded.message_get_sender) &&
                        load(library, "sd_bus_call_method", loaded.call_method) &&
                        load(library, "sd_bus_set_method_call_timeout", loaded.set_method_call_timeout) &&
                        load(library, "sd_bus_error_free", loaded.error_free) &&
                        load(library, "sd_bus_message_unref", loaded.message_unref) &&
                        load(library, "sd_bus_message_ref", loaded.message_ref) &&
                        load(library, "sd_bus_request_name", loaded.request_name) &&
                        load(library, "sd_bus_add_object", loaded.add_object) &&
                        load(library, "sd_bus_message_get_interface", loaded.message_get_interface) &&
                        load(library, "sd_bus_message_get_member", loaded.message_get_member) &&
                        load(library, "sd_bus_reply_method_return", loaded.reply_method_return) &&
                        load(library, "sd_bus_reply_method_errorf", loaded.reply_method_errorf) &&
                        load(library, "sd_bus_get_n_queued_write", loaded.get_n_queued_write) &&
                        load(library, "sd_bus_is_ready", loaded.is_ready) &&
                        load(library, "sd_bus_close_unref", loaded.close_unref) &&
                        load(library, "sd_bus_call_method_async", loaded.call_method_async) &&
                        load(library, "sd_bus_get_timeout", loaded.get_timeout) &&
                        load(library, "sd_bus_message_is_method_error", loaded.message_is_method_error) &&
                        load(library, "sd_bus_message_get_error", loaded.message_get_error);
        return ok ? &loaded : nullptr;
    }();
    return api;
}

// When a connection's handlers (served objects, subscriptions, answers to its calls) run: from its
// `dispatch` only, one at a time. sd-bus hands over whatever has arrived whenever it is driven, and
// the connection is driven from inside its owner's own steps too (flushing a signal it emits, the
// handshake before a name or a match): a handler run there would re-enter the owner in the middle
// of that step (an app asked to perform an intent while it is still starting). What arrives then,
// or while a handler runs, is kept in order for the next dispatch.
struct Deliveries {
    // Inside `dispatch`: handlers may run, and signals wait for its end.
    bool dispatching = false;
    bool running = false;
    std::deque<std::function<void()>> kept;

    // A handler may run now: from `dispatch`, and no other is running.
    bool mayRun() const { return dispatching && !running; }
    void deliver(std::function<void()> handler) {
        if (mayRun()) {
            run(handler);
        } else {
            kept.push_back(std::move(handler));
        }
    }
    // Inside `dispatch`: what was kept, in the order it came.
    void runKept() {
        while (!kept.empty()) {
            const auto handler = std::move(kept.front());
            kept.pop_front();
            run(handler);
        }
    }
    void run(const std::function<void()>& handler) {
        running = true;
        struct Done {
            bool& running;
            ~Done() { running = false; }
        } done{running};
        handler();
    }
};

// A message held past its callback (a call answered later), let go with its holder.
class HeldMessage {
public:
    HeldMessage(const SdBus& api, sd_bus_message* message) : api_(api), message_(api.message_ref(message)) {}
    ~HeldMessage() { api_.message_unref(message_); }
    HeldMessage(const HeldMessage&) = delete;
    HeldMessage& operator=(const HeldMessage&) = delete;
    sd_bus_message* get() const { return message_; }

private:
    const SdBus& api_;
    sd_bus_message* message_;
};

// An object served with `serveObject`: its slot and what answers its calls.
struct ServedObject {
    const SdBus* api = nullptr;
    Deliveries* deliveries = nullptr;
    std::function<SessionBus::CallAnswer(const std::string&, const std::string&, const std::optional<std::string>&)>
        onCall;
    sd_bus_slot* slot = nullptr;
};

// A call made with `callAsync`, waiting for its answer: its slot and who is told.
struct PendingCall {
    const SdBus* api = nullptr;
    Deliveries* deliveries = nullptr;
    sd_bus_slot* slot = nullptr;
    std::function<void(const SessionBus::CallOutcome&)> done;
    // Answered: kept until `done` is told, from a dispatch.
    std::optional<SessionBus::CallOutcome> outcome;
    // `done` has been told: the slot is let go after the dispatch.
    bool told = false;
};

// Tells a call's `done` what became of it, once.
void tell(PendingCall& call, const SessionBus::CallOutcome& outcome) {
    call.told = true;
    const auto done = std::move(call.done);
    if (done) done(outcome);
}

// A subscription made with `subscribe`: its match slot and what it calls.
struct BusSubscription {
    const SdBus* api = nullptr;
    Deliveries* deliveries = nullptr;
    sd_bus* bus = nullptr;
    std::function<void(const std::optional<std::string>&)> onSignal;
    sd_bus_slot* slot = nullptr;
};

// How long any one exchange with the bus may take: a bus that took the connection and never
// answers (a daemon stopped, say) costs a command at most this.
constexpr std::chrono::milliseconds busPatience{1000};

// Drives the connection (its handshake, then the queued writes) until `done` says so, waiting at
// most until `deadline`. False when the bus failed or the time ran out.
template <class Done>
[[nodiscard]] bool driveUntil(const SdBus& api, sd_bus* bus, std::chrono::steady_clock::time_point deadline,
                              Done done) {
    for (;;) {
        const int r = api.process(bus, nullptr);
        if (r < 0) return false;
        if (r > 0) continue;
        if (done()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (api.wait(bus, static_cast<std::uint64_t>(left.count())) < 0) return false;
    }
}

// An exchange with the bus ran out of time: for a while no connection of the process waits for
// it again, so a dead bus costs a command one wait, not one per message (and a long session
// tries again later).
std::atomic<std::chrono::steady_clock::rep> stalledUntil{0};

bool busStalled() {
    return std::chrono::steady_clock::now().time_since_epoch().count() < stalledUntil.load();
}

void noteStall() {
    stalledUntil = (std::chrono::steady_clock::now() + std::chrono::seconds(30)).time_since_epoch().count();
}

// The connection is up (handshake done) and nothing is left to write.
[[nodiscard]] bool flushed(const SdBus& api, sd_bus* bus, std::chrono::milliseconds patience) {
    return driveUntil(api, bus, std::chrono::steady_clock::now() + patience, [&] {
        std::uint64_t queued = 0;
        return api.is_ready(bus) > 0 && api.get_n_queued_write(bus, &queued) >= 0 && queued == 0;
    });
}

// Before a synchronous exchange (adding a match, asking for a name): the handshake done within
// `patience`, and the exchange's reply waited for no longer. sd-bus would wait for either far
// longer.
[[nodiscard]] bool readyFor(const SdBus& api, sd_bus* bus, std::chrono::milliseconds patience) {
    if (busStalled()) return false;
    if (!driveUntil(api, bus, std::chrono::steady_clock::now() + patience, [&] { return api.is_ready(bus) > 0; })) {
        noteStall();
        return false;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(patience).count();
    return api.set_method_call_timeout(bus, static_cast<std::uint64_t>(micros)) >= 0;
}

} // namespace

struct SessionBus::Handle {
    const SdBus& api;
    sd_bus* bus = nullptr;
    std::vector<std::unique_ptr<BusSubscription>> subscriptions;
    std::vector<std::unique_ptr<ServedObject>> objects;
    std::vector<std::unique_ptr<PendingCall>> calls;
    Deliveries deliveries;
    explicit Handle(const SdBus& a) : api(a) {}
    ~Handle() {
        // Calls and signals kept for a dispatch that never came are let go unanswered.
        deliveries.kept.clear();
        for (const auto& subscription : subscriptions) api.slot_unref(subscription->slot);
        for (const auto& object : objects) api.slot_unref(object->slot);
        // Every call is told, once: the answer kept for it, or that the connection ended.
        for (const auto& call : calls) {
            api.slot_unref(call->slot);
            if (call->told) continue;
            tell(*call, call->outcome.value_or(SessionBus::CallOutcome{false, SessionBus::noBusError,
                                                                        "the session bus went away", std::nullopt}));
        }
        // What was to be sent has been flushed, each within its time; a bus that did not take it
        // is not waited for again.
        api.close_unref(bus);
    }
};

SessionBus::SessionBus(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SessionBus::~SessionBus() = default;

void SessionBus::forgetStall() {
    stalledUntil = 0;
}

std::unique_ptr<SessionBus> SessionBus::connect() {
    const SdBus* api = sdBus();
    if (api == nullptr) return nullptr;
    auto handle = std::make_unique<Handle>(*api);
    if (api->open_user(&handle->bus) < 0) return nullptr;
    return std::unique_ptr<SessionBus>(new SessionBus(std::move(handle)));
}

bool SessionBus::emit(const BusSignal& signal, const std::optional<std::string>& argument) {
    const SdBus& api = handle_->api;
    sd_bus* bus = handle_->bus;
    const int r =
        argument ? api.emit_signal(bus, signal.path.c_str(), signal.interface.c_str(), signal.member.c_str(), "s",
                                   argument->c_str())
                 : api.emit_signal(bus, signal.path.c_str(), signal.interface.c_str(), signal.member.c_str(), nullptr);
    if (r < 0) return false;
    // A signal emitted while answering a call goes out when the dispatch ends.
    if (handle_->deliveries.dispatching) return true;
    // Delivery is asked for at once, not when the process happens to poll the bus again.
    if (busStalled()) return false;
    if (flushed(api, bus, busPatience)) return true;
    noteStall();
    return false;
}

namespace {

struct ListenState {
    const SdBus* api;
    const std::function<bool(const std::optional<std::string>&)>* onSignal;
    bool done = false;
};

int onMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* state = static_cast<ListenState*>(userdata);
    std::optional<std::string> argument;
    const char* text = nullptr;
    if (state->api->message_read(message, "s", &text) > 0 && text != nullptr) argument = text;
    if (!(*state->onSignal)(argument)) state->done = true;
    return 0;
}

} // namespace

bool SessionBus::listen(const BusSignal& signal, const std::function<void()>& onSubscribed,
                        const std::function<bool(const std::optional<std::string>&)>& onSignal,
                        std::optional<std::chrono::milliseconds> timeout) {
    const SdBus& api = handle_->api;
    sd_bus* bus = handle_->bus;
    ListenState state{&api, &onSignal};
    sd_bus_slot* slot = nullptr;
    // Synchronous: the match is in place at the bus once this returns.
    if (!readyFor(api, bus, busPatience)) return false;
    if (api.match_signal(bus, &slot, nullptr, signal.path.c_str(), signal.interface.c_str(), signal.member.c_str(),
                         onMessage, &state) < 0) {
        return false;
    }
    onSubscribed();
    const auto deadline = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    bool ok = true;
    while (!state.done) {
        const int r = api.process(bus, nullptr);
        if (r < 0) {
            ok = false;
            break;
        }
        if (r > 0) continue;
        std::uint64_t waitMicros = UINT64_MAX;
        if (deadline) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                ok = false;
                break;
            }
            waitMicros =
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(left).count());
        }
        if (api.wait(bus, waitMicros) < 0) {
            ok = false;
            break;
        }
    }
    api.slot_unref(slot);
    return ok;
}

namespace {

int onSubscribedMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* subscription = static_cast<BusSubscription*>(userdata);
    const SdBus& api = *subscription->api;
    // The bus hands a connection its own broadcasts too; those are not news to it.
    const char* sender = api.message_get_sender(message);
    const char* self = nullptr;
    if (sender != nullptr && api.get_unique_name(subscription->bus, &self) >= 0 && self != nullptr &&
        std::string_view(sender) == self) {
        return 0;
    }
    std::optional<std::string> argument;
    const char* text = nullptr;
    if (api.message_read(message, "s", &text) > 0 && text != nullptr) argument = text;
    subscription->deliveries->deliver([subscription, argument] { subscription->onSignal(argument); });
    return 0;
}

} // namespace

namespace {

// The string an answer carries, if it carries one.
std::optional<std::string> replyText(const SdBus& api, sd_bus_message* reply) {
    const char* text = nullptr;
    if (reply == nullptr || api.message_read(reply, "s", &text) <= 0 || text == nullptr) return std::nullopt;
    return std::string(text);
}

// Sends `answer` back for `call`; false for a call the object does not know (nothing is sent).
bool reply(const SdBus& api, sd_bus_message* call, const SessionBus::CallAnswer& answer) {
    switch (answer.kind) {
    case SessionBus::CallAnswer::Kind::unknown: return false;
    case SessionBus::CallAnswer::Kind::done:
        if (answer.reply) {
            api.reply_method_return(call, "s", answer.reply->c_str());
        } else {
            api.reply_method_return(call, nullptr);
        }
        return true;
    case SessionBus::CallAnswer::Kind::refused:
        api.reply_method_errorf(call, SessionBus::refusedError, "%s", answer.message.c_str());
        return true;
    }
    return false;
}

int onMethodCall(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* object = static_cast<ServedObject*>(userdata);
    const SdBus& api = *object->api;
    const char* interface = api.message_get_interface(message);
    const char* member = api.message_get_member(message);
    std::optional<std::string> argument;
    const char* text = nullptr;
    if (api.message_read(message, "s", &text) > 0 && text != nullptr) argument = text;
    if (interface == nullptr || member == nullptr) return 0;
    Deliveries& deliveries = *object->deliveries;
    if (deliveries.mayRun()) {
        bool known = false;
        deliveries.run([&] { known = reply(api, message, object->onCall(interface, member, argument)); });
        // Not ours (introspection and the standard interfaces included): sd-bus answers it.
        return known ? 1 : 0;
    }
    // The bus's own interfaces touch no handler: sd-bus answers them at once.
    if (std::string_view(interface).starts_with("org.freedesktop.DBus.")) return 0;
    // Answered from the next dispatch; one the object does not know then gets the bus's standard
    // answer, as sd-bus would have given it.
    auto held = std::make_shared<HeldMessage>(api, message);
    deliveries.deliver([object, held, interface = std::string(interface), member = std::string(member), argument] {
        if (!reply(*object->api, held->get(), object->onCall(interface, member, argument))) {
            object->api->reply_method_errorf(held->get(), "org.freedesktop.DBus.Error.UnknownMethod",
                                             "Unknown method %s or interface %s.", member.c_str(), interface.c_str());
        }
    });
    return 1;
}

} // namespace

bool SessionBus::requestName(const std::string& name) {
    if (!readyFor(handle_->api, handle_->bus, busPatience)) return false;
    return handle_->api.request_name(handle_->bus, name.c_str(), 0) >= 0;
}

bool SessionBus::serveObject(
    const std::string& path,
    std::function<CallAnswer(const std::string&, const std::string&, const std::optional<std::string>&)> onCall) {
    auto object = std::make_unique<ServedObject>();
    object->api = &handle_->api;
    object->deliveries = &handle_->deliveries;
    object->onCall = std::move(onCall);
    if (handle_->api.add_object(handle_->bus, &object->slot, path.c_str(), onMethodCall, object.get()) < 0) {
        return false;
    }
    handle_->objects.push_back(std::move(object));
    return true;
}

int SessionBus::fileDescriptor() const {
    return handle_->api.get_fd(handle_->bus);
}

int SessionBus::pollTimeout() const {
    // What was kept is handed over at the next dispatch, at once.
    if (!handle_->deliveries.kept.empty()) return 0;
    std::uint64_t at = 0;
    if (handle_->api.get_timeout(handle_->bus, &at) < 0 || at == UINT64_MAX) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowMicros =
        static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    if (at <= nowMicros) return 0;
    return static_cast<int>(std::min<std::uint64_t>((at - nowMicros + 999) / 1000, 60'000));
}

short SessionBus::pollEvents() const {
    const int events = handle_->api.get_events(handle_->bus);
    return static_cast<short>(events < 0 ? 0 : events);
}

bool SessionBus::subscribe(const BusSignal& signal, std::function<void(const std::optional<std::string>&)> onSignal) {
    auto subscription = std::make_unique<BusSubscription>();
    subscription->api = &handle_->api;
    subscription->deliveries = &handle_->deliveries;
    subscription->bus = handle_->bus;
    subscription->onSignal = std::move(onSignal);
    if (!readyFor(handle_->api, handle_->bus, busPatience)) return false;
    if (handle_->api.match_signal(handle_->bus, &subscription->slot, nullptr, signal.path.c_str(),
                                  signal.interface.c_str(), signal.member.c_str(), onSubscribedMessage,
                                  subscription.get()) < 0) {
        return false;
    }
    handle_->subscriptions.push_back(std::move(subscription));
    return true;
}

bool SessionBus::dispatch() {
    const SdBus& api = handle_->api;
    Deliveries& deliveries = handle_->deliveries;
    deliveries.dispatching = true;
    // What came while the connection was driven from elsewhere came first.
    deliveries.runKept();
    int r = 0;
    do {
        r = api.process(handle_->bus, nullptr);
    } while (r > 0);
    deliveries.dispatching = false;
    auto& calls = handle_->calls;
    for (auto it = calls.begin(); it != calls.end();) {
        if (!(*it)->told) {
            ++it;
            continue;
        }
        api.slot_unref((*it)->slot);
        it = calls.erase(it);
    }
    if (r < 0) return false;
    // What the handlers sent (answers, signals) goes out now.
    std::uint64_t queued = 0;
    if (api.get_n_queued_write(handle_->bus, &queued) >= 0 && queued > 0 && !busStalled() &&
        !flushed(api, handle_->bus, busPatience)) {
        noteStall();
    }
    return true;
}

SessionBus::CallOutcome SessionBus::call(const std::string& destination, const std::string& path,
                                         const std::string& interface, const std::string& member,
                                         const std::string& argument, std::chrono::milliseconds timeout) {
    const SdBus& api = handle_->api;
    const auto noBus = [] { return CallOutcome{false, noBusError, "the session bus does not answer", std::nullopt}; };
    // The handshake first, within the call's time: sd-bus itself would wait for it far longer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (busStalled()) return noBus();
    if (!driveUntil(api, handle_->bus, deadline, [&] { return api.is_ready(handle_->bus) > 0; })) {
        noteStall();
        return noBus();
    }
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (api.set_method_call_timeout(handle_->bus, static_cast<std::uint64_t>(micros > 0 ? micros : 1)) < 0) {
        return noBus();
    }
    sd_bus_error error{}; // SD_BUS_ERROR_NULL, which is C
    sd_bus_message* reply = nullptr;
    const int r = api.call_method(handle_->bus, destination.c_str(), path.c_str(), interface.c_str(), member.c_str(),
                                  &error, &reply, "s", argument.c_str());
    CallOutcome outcome;
    outcome.answered = r >= 0;
    if (outcome.answered) {
        outcome.reply = replyText(api, reply);
    } else {
        if (r == -ETIMEDOUT) {
            outcome.errorName = noReplyError;
            outcome.errorMessage = "no answer in time";
        } else {
            outcome.errorName = error.name != nullptr ? error.name : "";
            outcome.errorMessage = error.message != nullptr ? error.message : std::strerror(-r);
        }
    }
    api.error_free(&error);
    api.message_unref(reply);
    return outcome;
}

namespace {

int onCallAnswered(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* call = static_cast<PendingCall*>(userdata);
    if (call->outcome) return 0;
    SessionBus::CallOutcome outcome;
    outcome.answered = call->api->message_is_method_error(message, nullptr) <= 0;
    if (outcome.answered) {
        outcome.reply = replyText(*call->api, message);
    } else {
        const sd_bus_error* error = call->api->message_get_error(message);
        outcome.errorName = error != nullptr && error->name != nullptr ? error->name : "";
        outcome.errorMessage = error != nullptr && error->message != nullptr ? error->message : "";
        // sd-bus answers a call whose time ran out with an error of its own.
        if (outcome.errorName == "org.freedesktop.DBus.Error.Timeout") outcome.errorName = SessionBus::noReplyError;
    }
    // Kept with the call until told: a connection that ends first tells it this answer.
    call->outcome = std::move(outcome);
    call->deliveries->deliver([call] { tell(*call, *call->outcome); });
    return 1;
}

} // namespace

bool SessionBus::callAsync(const std::string& destination, const std::string& path, const std::string& interface,
                           const std::string& member, const std::string& argument, std::chrono::milliseconds timeout,
                           std::function<void(const CallOutcome&)> done) {
    const SdBus& api = handle_->api;
    if (busStalled()) return false;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    if (api.set_method_call_timeout(handle_->bus, static_cast<std::uint64_t>(micros > 0 ? micros : 1)) < 0) {
        return false;
    }
    auto call = std::make_unique<PendingCall>();
    call->api = &api;
    call->deliveries = &handle_->deliveries;
    call->done = std::move(done);
    if (api.call_method_async(handle_->bus, &call->slot, destination.c_str(), path.c_str(), interface.c_str(),
                              member.c_str(), onCallAnswered, call.get(), "s", argument.c_str()) < 0) {
        return false;
    }
    handle_->calls.push_back(std::move(call));
    return true;
}

} // namespace platform::notify
