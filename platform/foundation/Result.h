#pragma once

// A value, or the words for why there is none. This is how a failure comes back from a loaded
// module (the renderer, the HTTP server) and from what loads one: no exception may cross a
// module's edge, and the side that loaded it turns a failure into the core's Error (`orThrow`).
// A result must be looked at: dropping one drops a failure unseen.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/foundation/Error.h"

namespace platform::foundation {

// Why there is no value, worded for a person: "cannot write out.png".
struct Failure {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    // Implicit both ways, so that a function returns its value or `Failure{...}` alike.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.message)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; a failed result has none (std::bad_variant_access).
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // Why it failed; a result that holds a value has no message (std::bad_variant_access).
    const std::string& error() const { return std::get<1>(state_); }

    // The value, or the failure as the core's Error (work that failed).
    T orThrow() && {
        if (!ok()) throw Error::failed(error());
        return std::get<0>(std::move(state_));
    }

private:
    std::variant<T, std::string> state_;
};

// Work that gives nothing back but may fail: a file written, a port bound.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.message)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    // Why it failed; a result that did not fail has no message (std::bad_optional_access).
    const std::string& error() const { return error_.value(); }

    void orThrow() const {
        if (error_) throw Error::failed(*error_);
    }

private:
    std::optional<std::string> error_;
};

} // namespace platform::foundation
