#include "platform/notify/SessionBus.h"

#include <systemd/sd-bus.h>

namespace platform::notify {

struct SessionBus::Handle {
    sd_bus* bus = nullptr;
    ~Handle() { sd_bus_flush_close_unref(bus); }
};

SessionBus::SessionBus(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SessionBus::~SessionBus() = default;

std::unique_ptr<SessionBus> SessionBus::connect() {
    auto handle = std::make_unique<Handle>();
    if (sd_bus_open_user(&handle->bus) < 0) return nullptr;
    return std::unique_ptr<SessionBus>(new SessionBus(std::move(handle)));
}

bool SessionBus::emit(const BusSignal& signal, const std::optional<std::string>& argument) {
    sd_bus* bus = handle_->bus;
    const int r = argument ? sd_bus_emit_signal(bus, signal.path.c_str(), signal.interface.c_str(),
                                                signal.member.c_str(), "s", argument->c_str())
                           : sd_bus_emit_signal(bus, signal.path.c_str(), signal.interface.c_str(),
                                                signal.member.c_str(), nullptr);
    if (r < 0) return false;
    // Delivery is asked for at once, not when the process happens to poll the bus again.
    return sd_bus_flush(bus) >= 0;
}

namespace {

struct ListenState {
    const std::function<bool(const std::optional<std::string>&)>* onSignal;
    bool done = false;
};

int onMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* state = static_cast<ListenState*>(userdata);
    std::optional<std::string> argument;
    const char* text = nullptr;
    if (sd_bus_message_read(message, "s", &text) > 0 && text != nullptr) argument = text;
    if (!(*state->onSignal)(argument)) state->done = true;
    return 0;
}

} // namespace

bool SessionBus::listen(const BusSignal& signal, const std::function<void()>& onSubscribed,
                        const std::function<bool(const std::optional<std::string>&)>& onSignal,
                        std::optional<std::chrono::milliseconds> timeout) {
    sd_bus* bus = handle_->bus;
    ListenState state{&onSignal};
    sd_bus_slot* slot = nullptr;
    // Synchronous: the match is in place at the bus once this returns.
    if (sd_bus_match_signal(bus, &slot, nullptr, signal.path.c_str(), signal.interface.c_str(),
                            signal.member.c_str(), onMessage, &state) < 0) {
        return false;
    }
    onSubscribed();
    const auto deadline = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    bool ok = true;
    while (!state.done) {
        const int r = sd_bus_process(bus, nullptr);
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
            waitMicros = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(left).count());
        }
        if (sd_bus_wait(bus, waitMicros) < 0) {
            ok = false;
            break;
        }
    }
    sd_bus_slot_unref(slot);
    return ok;
}

} // namespace platform::notify
